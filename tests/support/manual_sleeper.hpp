#pragma once
// Sleeps of background loops that end only when the test says so, and running a task to its end
// from a test's thread.
#include <gtest/gtest.h>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/async.hpp"

namespace tovra::testing {

// Every sleep waits until wake_all(); no real time passes.
class ManualSleeper final : public framework::AsyncSleeper {
 public:
  framework::Task<void> sleep_for(std::chrono::nanoseconds duration) override {
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this, duration](auto handler) {
          auto held = std::make_shared<decltype(handler)>(std::move(handler));
          std::lock_guard lock(mutex_);
          durations_.push_back(duration);
          waiting_.push_back([held] { asio::post(std::move(*held)); });
          changed_.notify_all();
        },
        asio::use_awaitable);
  }

  // Ends every sleep that is waiting now; answers how many.
  std::size_t wake_all() {
    std::deque<std::function<void()>> woken;
    {
      std::lock_guard lock(mutex_);
      woken.swap(waiting_);
    }
    for (auto& wake : woken) wake();
    return woken.size();
  }

  // Waits (up to 10 s) until exactly `count` sleeps are waiting; false when that did not happen.
  bool wait_for_sleepers(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return waiting_.size() == count; });
  }

  std::size_t waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
  }
  std::vector<std::chrono::nanoseconds> durations() const {
    std::lock_guard lock(mutex_);
    return durations_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> waiting_;
  std::vector<std::chrono::nanoseconds> durations_;
};

// Installs `sleeper` as the process-wide sleeper for the scope's life.
class AsyncSleeperScope {
 public:
  explicit AsyncSleeperScope(std::shared_ptr<framework::AsyncSleeper> sleeper) {
    framework::set_async_sleeper(std::move(sleeper));
  }
  ~AsyncSleeperScope() { framework::set_async_sleeper(nullptr); }
};

// Runs `task` on the shared runtime and waits (up to 10 s) for its result.
template <typename T>
std::optional<T> run_task(framework::Task<T> task) {
  auto done = std::make_shared<std::promise<T>>();
  auto result = done->get_future();
  asio::co_spawn(framework::Runtime::shared().io(), std::move(task),
                 [done](std::exception_ptr error, T value) {
                   if (error)
                     done->set_exception(error);
                   else
                     done->set_value(std::move(value));
                 });
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the task did not end";
    return std::nullopt;
  }
  return result.get();
}

// The same for a task without a result; false when it did not end in time.
inline bool run_task(framework::Task<void> task) {
  auto done = std::make_shared<std::promise<void>>();
  auto result = done->get_future();
  asio::co_spawn(framework::Runtime::shared().io(), std::move(task),
                 [done](std::exception_ptr error) {
                   if (error)
                     done->set_exception(error);
                   else
                     done->set_value();
                 });
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the task did not end";
    return false;
  }
  result.get();
  return true;
}

}  // namespace tovra::testing
