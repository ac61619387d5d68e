#include "metrics/cpu_history.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "metrics/fake_machine.hpp"
#include "metrics/sampler_test_support.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

const MonotonicInstant kT0 = MonotonicInstant(std::chrono::hours(1000));

MonotonicInstant at(std::chrono::nanoseconds offset) {
  return kT0 + offset;
}

// One pass in which `busy` processes used `seconds` each and `running` lists every live id.
void pass(CpuHistory& history, std::chrono::nanoseconds when,
          std::vector<std::pair<std::uint32_t, double>> busy,
          std::unordered_set<std::uint32_t> running) {
  std::vector<PidSample> samples;
  for (const auto& [pid, seconds] : busy) samples.push_back({pid, {seconds, at(when)}});
  history.record_pass(samples, running, at(when));
}

TEST(CpuHistory, KeepsTwelveSamplesPerProcessDroppingTheOldest) {
  CpuHistory history;
  for (int i = 1; i <= 13; ++i) pass(history, i * 5s, {{10, static_cast<double>(i)}}, {10});
  const auto samples = history.samples_of(10);
  ASSERT_EQ(samples.size(), 12u);
  EXPECT_EQ(samples.front(), (CpuHistorySample{2.0, at(10s)}));
  EXPECT_EQ(samples.back(), (CpuHistorySample{13.0, at(65s)}));
  // At 65 s the sample taken at 5 s is gone and the one at 10 s is 55 s old: 2 + ... + 13.
  EXPECT_THAT(history.recent_cpu_seconds_by_pid(at(65s)), ElementsAre(Pair(10u, 90.0)));
}

TEST(CpuHistory, AnEndedProcessLeavesOnceItsNewestSampleIsOlderThanAMinute) {
  CpuHistory history;
  pass(history, 0s, {{20, 1.5}}, {20});
  const struct {
    std::chrono::nanoseconds when;
    bool kept;
  } passes[] = {{5s, true}, {60s, true}, {60s + 1ns, false}};
  for (const auto& p : passes) {
    pass(history, p.when, {}, {});
    EXPECT_EQ(history.has_entry(20), p.kept) << p.when.count();
  }
}

TEST(CpuHistory, AnIdleRunningProcessKeepsItsSamplesButTheyLeaveTheSums) {
  CpuHistory history;
  pass(history, 0s, {{30, 2.0}}, {30});
  pass(history, 5s, {{30, 0.5}}, {30});
  const struct {
    std::chrono::nanoseconds now;
    std::map<std::uint32_t, double> sums;
  } reads[] = {
      {5s, {{30, 2.5}}},        {60s, {{30, 2.5}}},  // exactly 60 s old still counts
      {60s + 1ns, {{30, 0.5}}}, {65s, {{30, 0.5}}}, {65s + 1ns, {}},
  };
  for (const auto& r : reads) {
    pass(history, r.now, {}, {30});
    EXPECT_EQ(history.recent_cpu_seconds_by_pid(at(r.now)), r.sums) << r.now.count();
    EXPECT_TRUE(history.has_entry(30));
    EXPECT_EQ(history.samples_of(30).size(), 2u);
  }
}

TEST(CpuHistory, AReusedIdContinuesTheQueueOfItsEndedPredecessor) {
  CpuHistory history;
  pass(history, 0s, {{40, 1.0}}, {40});
  pass(history, 5s, {}, {});  // ended, but its sample is young enough to stay
  pass(history, 10s, {{40, 3.0}}, {40});
  EXPECT_EQ(history.samples_of(40), (std::vector<CpuHistorySample>{{1.0, at(0s)}, {3.0, at(10s)}}));
  EXPECT_THAT(history.recent_cpu_seconds_by_pid(at(10s)), ElementsAre(Pair(40u, 4.0)));
}

TEST(CpuHistory, SumsLeaveOutProcessesWithNothingAboveZero) {
  CpuHistory history;
  pass(history, 0s, {{1, 0.0}, {2, 0.25}}, {1, 2});
  EXPECT_THAT(history.recent_cpu_seconds_by_pid(at(0s)), ElementsAre(Pair(2u, 0.25)));
  // A sample taken after the reading's now (a clock read earlier) counts with age 0.
  EXPECT_THAT(history.recent_cpu_seconds_by_pid(at(-1s)), ElementsAre(Pair(2u, 0.25)));
}

TEST(CpuHistory, TheWindowGrowsFromTheStartToAMinute) {
  CpuHistory history;
  EXPECT_EQ(history.window_seconds(at(30s)), 0.0);
  history.mark_started(at(0s));
  const struct {
    std::chrono::nanoseconds now;
    double window;
  } cases[] = {{-5s, 0.0}, {0s, 0.0}, {30s, 30.0}, {59500ms, 59.5}, {60s, 60.0}, {120s, 60.0}};
  for (const auto& c : cases) EXPECT_EQ(history.window_seconds(at(c.now)), c.window);
}

TEST(CpuHistorySamples, TurnUsageIntoSecondsAndSkipIdleProcesses) {
  std::vector<platform::ProcessInfo> processes(3);
  processes[0].pid = 7;
  processes[0].cpu_usage = 40.0f;
  processes[1].pid = 8;
  processes[1].cpu_usage = 0.0f;
  processes[2].pid = 9;
  processes[2].cpu_usage = 250.0f;  // two and a half processors
  std::unordered_set<std::uint32_t> running;
  const auto samples = cpu_history_samples(processes, 5.0, at(5s), running);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].pid, 7u);
  EXPECT_DOUBLE_EQ(samples[0].sample.cpu_seconds, 2.0);
  EXPECT_EQ(samples[0].sample.taken_at, at(5s));
  EXPECT_EQ(samples[1].pid, 9u);
  EXPECT_DOUBLE_EQ(samples[1].sample.cpu_seconds, 12.5);
  EXPECT_EQ(running, (std::unordered_set<std::uint32_t>{7, 8, 9}));
}

TEST(CpuHistorySampling, SamplesEveryFiveSecondsFromTheProcessList) {
  FakeClockScope clock;
  testing::TempDir dir;
  FakeMachine machine(dir.path(), "Test CPU", 4);
  machine.put({.pid = 100, .name = "busy"});
  machine.put({.pid = 200, .name = "idle"});
  machine.put({.pid = 300, .name = "brief"});
  const MonotonicInstant start = clock.clock().monotonic();

  CpuHistory history;
  // Each 5 s pass the four processors tick 500 times each; "busy" uses 40 % of one of them.
  MachineSleeper sleeper(clock.clock(), 16, [&](int n) {
    machine.advance_ticks(1000, 1000);
    machine.add_use(100, 200);
    if (n == 1) machine.add_use(300, 500);
    if (n == 2) machine.remove(300);
    if (n == 3) {
      EXPECT_DOUBLE_EQ(history.window_seconds(clock.clock().monotonic()), 10.0);
    }
  });
  EXPECT_THROW(cpu_history_sampling(history, machine.source(), sleeper), StopLoop);

  EXPECT_EQ(sleeper.sleeps, std::vector<std::chrono::nanoseconds>(16, 5s));
  const MonotonicInstant now = clock.clock().monotonic();
  ASSERT_EQ(now - start, 75s);
  const auto busy = history.samples_of(100);
  ASSERT_EQ(busy.size(), 12u);
  for (std::size_t i = 0; i < busy.size(); ++i) {
    EXPECT_DOUBLE_EQ(busy[i].cpu_seconds, 2.0);
    EXPECT_EQ(busy[i].taken_at, start + 5s * static_cast<int>(i + 4));
  }
  EXPECT_FALSE(history.has_entry(200));
  // "brief" used a whole processor in the first interval, ended, and left after a minute.
  EXPECT_FALSE(history.has_entry(300));
  EXPECT_THAT(history.recent_cpu_seconds_by_pid(now), ElementsAre(Pair(100u, 24.0)));
  EXPECT_EQ(history.window_seconds(now), 60.0);
}

TEST(CpuHistorySampling, AnEndedProcessStaysUntilItsSampleIsAMinuteOld) {
  FakeClockScope clock;
  testing::TempDir dir;
  FakeMachine machine(dir.path(), "Test CPU", 2);
  machine.put({.pid = 300, .name = "brief"});
  CpuHistory history;
  std::vector<bool> present;  // after each pass
  MachineSleeper sleeper(clock.clock(), 16, [&](int n) {
    if (n > 1) present.push_back(history.has_entry(300));
    machine.advance_ticks(500, 500);
    if (n == 1) machine.add_use(300, 250);  // half of one processor: 2.5 s
    if (n == 2) machine.remove(300);
  });
  EXPECT_THROW(cpu_history_sampling(history, machine.source(), sleeper), StopLoop);
  // Sampled at 5 s; still there at 60 s after the sample, gone at the pass 65 s after it.
  std::vector<bool> expected(14, true);
  expected.back() = false;
  EXPECT_EQ(present, expected);
}

}  // namespace
}  // namespace tovra::metrics
