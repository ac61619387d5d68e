#pragma once
// A test of commands that may show the popup: the headless desktop, a manual sleeper for the
// popup's re-pin tasks, and a fresh popup generation for each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agent/agent_popup.hpp"
#include "shell/invoke.hpp"
#include "support/manual_sleeper.hpp"

namespace tovra::testing {

class PopupCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Re-pin tasks of earlier tests in this process end at their next wake.
    agent::popup_visible = false;
    ++agent::popup_generation;
  }
  void TearDown() override {
    agent::popup_visible = false;
    while (sleeper->wake_all() > 0) {
    }
  }

  CallOutcome call(const std::string& command, const std::string& args = "{}") {
    auto outcome = call_command(command, args, app);
    EXPECT_TRUE(outcome) << command << " gave no answer";
    return outcome.value_or(CallOutcome{});
  }

  std::shared_ptr<framework::HeadlessApp> app = framework::HeadlessApp::create();
  std::shared_ptr<ManualSleeper> sleeper = std::make_shared<ManualSleeper>();
  AsyncSleeperScope sleeper_scope{sleeper};
};

}  // namespace tovra::testing
