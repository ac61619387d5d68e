// The program as the autostart entry starts it, with one core kept busy: its CPU sampler adds
// today's energy to the agent record, and tovra-cli reads it back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/clock.hpp"
#include "desktop/desktop_harness.hpp"
#include "platform/child_process.hpp"
#include "record/agent_state.hpp"
#include "record/agent_state_store.hpp"

namespace tovra::desktop_test {
namespace {

TEST(EnergyRun, RunningProgramRecordsTodaysCpuEnergyWithinTwentySeconds) {
  DesktopEnvironment environment;
  std::atomic<bool> busy{true};
  std::thread spinner([&] {
    volatile unsigned long counter = 0;
    while (busy.load(std::memory_order_relaxed)) counter = counter + 1;
  });

  // The program runs until the time limit ends it; its sampler passes every 5 s.
  const auto limit = platform::child_time_limit();
  platform::set_child_time_limit(std::chrono::seconds(16));
  const std::string args[] = {"--hidden"};
  const auto run = platform::run_child(TOVRA_BINARY_DIR "/tovra", args, {.capture_stderr = true});
  platform::set_child_time_limit(limit);
  busy = false;
  spinner.join();
  ASSERT_TRUE(run.timed_out) << "the program ended on its own: " << run.stderr_bytes;

  const std::string today = core::clock().local_date();
  const auto state =
      record::deserialize_agent_state(testing::read_file(record::agent_state_path()));
  ASSERT_TRUE(state) << state.error();
  ASSERT_TRUE(state->daily_metrics.cpu_joules.contains(today));
  const double joules = state->daily_metrics.cpu_joules.at(today);
  EXPECT_GT(joules, 0.0);

  const std::string cli_args[] = {"invoke", "get_cpu_realtime_watts", "{}"};
  const auto cli = platform::run_child(TOVRA_BINARY_DIR "/tovra-cli", cli_args);
  ASSERT_EQ(cli.exit_code, 0);
  auto answer = json::parse(cli.stdout_bytes);
  ASSERT_TRUE(answer) << cli.stdout_bytes;
  const json::Value* today_joules = answer->find("accumulated_joules_today");
  ASSERT_NE(today_joules, nullptr) << cli.stdout_bytes;
  EXPECT_EQ(today_joules->as_double(), joules);
}

}  // namespace
}  // namespace tovra::desktop_test
