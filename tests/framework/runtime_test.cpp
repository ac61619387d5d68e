#include "framework/runtime.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

#include "framework/async.hpp"
#include "framework/dispatch.hpp"

namespace tovra::framework {
namespace {

// Runs `task` on the shared runtime and waits for its result.
template <typename T>
T run(Task<T> task) {
  std::promise<T> promise;
  auto future = promise.get_future();
  spawn([](Task<T> inner, std::promise<T>* out) -> Task<void> {
    out->set_value(co_await std::move(inner));
  }(std::move(task), &promise));
  EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  return future.get();
}

TEST(Runtime, BlockingJobRunsOffTheWorkerAndAnswersItsValue) {
  const auto caller = std::this_thread::get_id();
  auto outcome = run(run_blocking([&] {
    EXPECT_NE(std::this_thread::get_id(), caller);
    return 42;
  }));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, 42);
}

TEST(Runtime, AFailingJobAnswersTheJobFailureTextAndTheNextJobRuns) {
  auto failed = run(run_blocking([]() -> int { throw std::runtime_error("disk on fire"); }));
  ASSERT_FALSE(failed);
  // std::regex: gtest's own matcher knows no character classes where it is built for Windows.
  EXPECT_TRUE(std::regex_match(failed.error(),
                               std::regex("task [0-9]+ panicked with message \"disk on fire\"")))
      << failed.error();
  auto silent = run(run_blocking([]() -> int { throw 7; }));
  EXPECT_TRUE(std::regex_match(silent.error(), std::regex("task [0-9]+ panicked")))
      << silent.error();
  auto next = run(run_blocking([] { return std::string("fine"); }));
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, "fine");
}

TEST(Runtime, AJobOwnsItsCapturesOnceAndReleasesThem) {
  auto shared = std::make_shared<int>(5);
  auto outcome = run([](std::shared_ptr<int> captured) -> Task<std::expected<int, std::string>> {
    auto job = [captured] { return *captured + 1; };
    co_return co_await run_blocking(job);
  }(shared));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, 6);
  // The coroutine frames let go of their copies just after answering; a capture released twice
  // would drop the count below one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (shared.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(shared.use_count(), 1);
}

TEST(Runtime, ManyBlockingJobsDoNotStarveTheWorkers) {
  // More sleeping jobs than workers: a worker task must still make progress meanwhile.
  std::vector<std::future<void>> sleepers;
  for (int i = 0; i < 8; ++i) {
    auto promise = std::make_shared<std::promise<void>>();
    sleepers.push_back(promise->get_future());
    Runtime::shared().post_blocking([promise] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      promise->set_value();
    });
  }
  std::promise<void> worker_ran;
  auto worker_future = worker_ran.get_future();
  Runtime::shared().post([&] { worker_ran.set_value(); });
  EXPECT_EQ(worker_future.wait_for(std::chrono::milliseconds(200)), std::future_status::ready);
  for (auto& s : sleepers) s.wait();
}

// The pool starts no thread before a job needs one, never more than its bound however many jobs
// wait, runs the waiting ones as threads come free, and lets its threads go once they are idle.
TEST(Runtime, TheBlockingPoolGrowsWithItsJobsUpToItsBoundAndShrinksWhenIdle) {
  Runtime runtime(1, 3, std::chrono::milliseconds(200));
  EXPECT_EQ(runtime.blocking_threads(), 0u);

  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int most = 0;
  int done = 0;
  bool release = false;
  for (int i = 0; i < 5; ++i) {
    runtime.post_blocking([&] {
      std::unique_lock lock(mutex);
      most = std::max(most, ++running);
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
      --running;
      ++done;
      changed.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return running == 3; }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(runtime.blocking_threads(), 3u);
  {
    std::unique_lock lock(mutex);
    EXPECT_EQ(most, 3);
    release = true;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return done == 5; }));
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (runtime.blocking_threads() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(runtime.blocking_threads(), 0u);

  // A later job gets a new thread.
  std::promise<void> ran;
  runtime.post_blocking([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

class CountingSleeper final : public AsyncSleeper {
 public:
  Task<void> sleep_for(std::chrono::nanoseconds d) override {
    total += d;
    co_return;
  }
  std::chrono::nanoseconds total{};
};

TEST(Runtime, SleepGoesThroughTheInstalledSleeper) {
  auto sleeper = std::make_shared<CountingSleeper>();
  set_async_sleeper(sleeper);
  run([]() -> Task<int> {
    for (int i = 0; i < 3; ++i) co_await framework::sleep_for(std::chrono::seconds(5));
    co_return 0;
  }());
  set_async_sleeper(nullptr);
  EXPECT_EQ(sleeper->total, std::chrono::seconds(15));
}

}  // namespace
}  // namespace tovra::framework
