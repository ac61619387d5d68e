// The history's own thread on the live system: started once however many callers race, named,
// and sampling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "metrics/cpu_history.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics {
namespace {

// The kernel keeps 15 bytes of a thread's name.
int threads_named(const std::string& name) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm = testing::read_file(task.path() / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name) ++count;
  }
  return count;
}

TEST(CpuHistoryThread, ConcurrentStartsStartOneNamedSamplingThread) {
  EXPECT_EQ(cpu_history_window_seconds(), 0.0);
  EXPECT_TRUE(recent_cpu_seconds_by_pid().empty());

  std::atomic<int> started{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i)
    callers.emplace_back([&] {
      if (start_cpu_history_sampler()) ++started;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(started.load(), 1);
  EXPECT_FALSE(start_cpu_history_sampler());

  // The thread names itself and marks the start after its first refresh; the window then grows.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((threads_named("tovra-cpu-histo") == 0 || cpu_history_window_seconds() <= 0.0) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(threads_named("tovra-cpu-histo"), 1);
  const double window = cpu_history_window_seconds();
  EXPECT_GT(window, 0.0);
  EXPECT_LE(window, 60.0);
}

}  // namespace
}  // namespace tovra::metrics
