#pragma once
// What the sampler tests share: a fake clock installed for one test, a copy of a system fixture
// tree that a test may change, and a way to run a sampler loop for a few passes without waiting.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/clock.hpp"
#include "framework/async.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics::testing_support {

// 2024-06-10 12:00:00 UTC.
inline constexpr std::int64_t kNoonJune10 = 1718020800;

class FakeClockScope {
 public:
  explicit FakeClockScope(std::int64_t unix_seconds = kNoonJune10)
      : clock_(std::make_shared<core::FakeClock>(unix_seconds)),
        previous_(core::set_clock(clock_)) {}
  ~FakeClockScope() { core::set_clock(previous_); }
  core::FakeClock& clock() { return *clock_; }

 private:
  std::shared_ptr<core::FakeClock> clock_;
  std::shared_ptr<const core::Clock> previous_;
};

// A fixture tree under tests/fixtures/system_info, copied so the test can change it.
inline std::filesystem::path copy_system_fixture(const std::string& name,
                                                 const std::filesystem::path& into) {
  const auto from = std::filesystem::path(TOVRA_SOURCE_DIR) / "tests/fixtures/system_info" / name;
  const auto to = into / name;
  std::filesystem::copy(
      from, to,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  return to;
}

struct StopLoop : std::runtime_error {
  StopLoop() : std::runtime_error("loop stopped by the test") {}
};

// Stands in for the loops' timers: records each sleep, runs `before_wake` (the test changes the
// machine there) and ends the loop by throwing at sleep number `stop_at` (1-based).
class ScriptedSleeper final : public framework::AsyncSleeper {
 public:
  ScriptedSleeper(int stop_at, std::function<void(int)> before_wake)
      : stop_at_(stop_at), before_wake_(std::move(before_wake)) {}

  framework::Task<void> sleep_for(std::chrono::nanoseconds duration) override {
    sleeps.push_back(duration);
    const int n = static_cast<int>(sleeps.size());
    if (n >= stop_at_) throw StopLoop();
    if (before_wake_) before_wake_(n);
    co_return;
  }

  std::vector<std::chrono::nanoseconds> sleeps;

 private:
  int stop_at_;
  std::function<void(int)> before_wake_;
};

class SleeperScope {
 public:
  explicit SleeperScope(std::shared_ptr<framework::AsyncSleeper> sleeper) {
    framework::set_async_sleeper(std::move(sleeper));
  }
  ~SleeperScope() { framework::set_async_sleeper(nullptr); }
};

// Runs `task` on the shared runtime until it ends; answers whether it ended by StopLoop (true), or
// on its own (false). A task that does not end within the limit fails the test.
inline std::optional<bool> run_until_stopped(framework::Task<void> task) {
  auto done = std::make_shared<std::promise<std::exception_ptr>>();
  auto ended = done->get_future();
  asio::co_spawn(framework::Runtime::shared().io(), std::move(task),
                 [done](std::exception_ptr e) { done->set_value(e); });
  if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the loop did not end";
    return std::nullopt;
  }
  const auto error = ended.get();
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const StopLoop&) {
    return true;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the loop failed: " << e.what();
  }
  return std::nullopt;
}

inline std::filesystem::path agent_state_file(const testing::IsolatedFolders& folders) {
  return folders.config_home() / "Tovra" / "agent_state.json";
}

}  // namespace tovra::metrics::testing_support
