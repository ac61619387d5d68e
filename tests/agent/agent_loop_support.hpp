#pragma once
// What the tests of the agent's loops share: running a task to its end on the shared runtime, and
// an application handle that records notifications and events and can be told to refuse them.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/popup_shower.hpp"
#include "core/clock.hpp"
#include "framework/async.hpp"
#include "record/agent_state_store.hpp"
#include "support/quiet_app.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::agent::testing_support {

template <typename T>
T finish(framework::Task<T> task) {
  auto future =
      asio::co_spawn(framework::Runtime::shared().io(), std::move(task), asio::use_future);
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    throw std::runtime_error("the task did not end");
  if constexpr (std::is_void_v<T>) {
    future.get();
  } else {
    return future.get();
  }
}

class RecordingApp final : public testing::QuietApp {
 public:
  std::expected<void, framework::Error> emit_all(std::string_view event,
                                                 const json::Ordered& payload) override {
    std::lock_guard lock(mutex_);
    if (refuse_events) return std::unexpected(std::string("event refused"));
    events.emplace_back(std::string(event), json::dump_compact(payload));
    return {};
  }
  std::expected<void, framework::Error> notify(std::string_view title,
                                               std::string_view body) override {
    std::lock_guard lock(mutex_);
    if (refuse_notifications) return std::unexpected(std::string("no notification service"));
    notifications.push_back(std::string(title) + ": " + std::string(body));
    return {};
  }

  bool refuse_events = false;
  bool refuse_notifications = false;
  std::vector<std::pair<std::string, std::string>> events;  // name, compact payload
  std::vector<std::string> notifications;                   // "title: body"

 private:
  std::mutex mutex_;
};

// Stands in for the popup window: keeps what it was asked to show, or refuses with `error`.
struct FakePopup {
  std::vector<AgentPopupPayload> shown;
  std::optional<std::string> error;

  PopupShower shower() {
    return [this](std::shared_ptr<framework::App>, AgentPopupPayload payload) {
      return show(this, std::move(payload));
    };
  }

 private:
  static framework::Task<std::expected<void, std::string>> show(FakePopup* popup,
                                                                AgentPopupPayload payload) {
    popup->shown.push_back(std::move(payload));
    if (popup->error) co_return std::unexpected(*popup->error);
    co_return std::expected<void, std::string>();
  }
};

// A test with its own agent record and a fake clock whose local time is UTC.
class AgentRecordTest : public ::testing::Test {
 protected:
  explicit AgentRecordTest(std::int64_t start_unix)
      : clock(std::make_shared<core::FakeClock>(start_unix)), scoped_clock(clock) {}

  // Stores the default record, past its one-time migrations, as `change` leaves it.
  void store(const std::function<void(record::AgentState&)>& change) {
    record::AgentState state = record::agent_state_default();
    state.stats_reset_v1 = true;
    change(state);
    ASSERT_TRUE(record::write_agent_state(state));
  }
  std::filesystem::path state_file() const {
    return folders.config_home() / "Tovra/agent_state.json";
  }

  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  std::shared_ptr<core::FakeClock> clock;
  testing::ScopedClock scoped_clock;
};

}  // namespace tovra::agent::testing_support
