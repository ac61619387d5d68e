#pragma once
// Calls a command through the framework's dispatch and the real router, as a page would, against
// the headless backend, and waits for the answer.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/json.hpp"
#include "framework/dispatch.hpp"
#include "framework/headless/headless_app.hpp"
#include "shell/command_router.hpp"

namespace tovra::testing {

struct CallOutcome {
  bool ok = false;
  std::string text;  // the answer's JSON, or the rejection text
};

class FutureResponder final : public framework::Responder {
 public:
  void resolve(std::string json_text) override { promise_.set_value({true, std::move(json_text)}); }
  void reject(std::string error) override { promise_.set_value({false, std::move(error)}); }
  std::future<CallOutcome> future() { return promise_.get_future(); }

 private:
  std::promise<CallOutcome> promise_;
};

// Starts the call and returns the future of its answer.
inline std::future<CallOutcome> start_call(const std::string& command, const std::string& args_json,
                                           std::shared_ptr<framework::HeadlessApp> app = nullptr) {
  if (!app) app = framework::HeadlessApp::create();
  auto responder = std::make_shared<FutureResponder>();
  auto future = responder->future();
  auto args = json::parse(args_json);
  if (!args) throw std::invalid_argument("test arguments are not JSON: " + args_json);
  framework::Call call{command, std::move(*args), "main", app, responder};
  framework::dispatch_call(std::move(call), shell::invoke_handler, nullptr);
  return future;
}

// The answer, or nullopt when none came within 10 s.
inline std::optional<CallOutcome> call_command(
    const std::string& command, const std::string& args_json = "{}",
    std::shared_ptr<framework::HeadlessApp> app = nullptr) {
  auto future = start_call(command, args_json, std::move(app));
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// The JSON text inside an answer that is a JSON string, parsed: what the page parses again.
inline json::Value answered_text(const CallOutcome& outcome) {
  const auto outer = json::parse(outcome.text);
  EXPECT_TRUE(outer && outer->kind() == json::Value::Kind::String) << outcome.text;
  if (!outer || outer->kind() != json::Value::Kind::String) return {};
  const auto inner = json::parse(outer->as_string());
  EXPECT_TRUE(inner) << outer->as_string();
  return inner ? *inner : json::Value();
}

}  // namespace tovra::testing
