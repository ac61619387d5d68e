// The agent's process step: the rules on one process reading, and a scan of a fake process table
// whose CPU counters move during the pause between its two readings.
#include "agent/scan/agent_process_step.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/processes.hpp"
#include "metrics/fake_machine.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::agent {
namespace {

using metrics::testing_support::FakeMachine;
using metrics::testing_support::FakeProcess;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

constexpr std::uint64_t kMib = 1048576;
// The least memory these tests expect to be reported; one byte less is not.
constexpr std::uint64_t k101Mib = 101 * kMib;

// Fills only the fields these tests look at; the default pid serves tests that do not care about
// it.
platform::ProcessInfo process(std::string name, std::uint64_t memory, std::uint32_t pid = 42) {
  platform::ProcessInfo p;
  p.pid = pid;
  p.name = std::move(name);
  p.memory_bytes = memory;
  return p;
}

// Both limits must be met: 4 GiB at 4.99 percent is no finding, nor is 101 MiB at exactly 5.0.
// There is no upper limit, as 250 percent passes.
TEST(ProcessCandidate, ThresholdsAreStrictForCpuAndInclusiveForMemory) {
  const struct {
    std::uint64_t memory;
    float cpu;
    bool finding;
  } cases[] = {
      {k101Mib, 30.0f, true}, {k101Mib - 1, 30.0f, false},     {k101Mib, 5.0f, false},
      {k101Mib, 5.1f, true},  {4 * 1024 * kMib, 4.99f, false}, {k101Mib, 250.0f, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(process_candidate(process("worker.exe", c.memory), c.cpu, 65, 400).has_value(),
              c.finding)
        << c.memory << " " << c.cpu;
}

// Every process here has 8 GiB and 90 percent, far above both limits, so the name alone decides.
TEST(ProcessCandidate, NeverReportsTheExcludedNamesInAnyCase) {
  for (const char* name : {"Idle", "SYSTEM", "dwm.exe", "App.exe", "tovra.exe", "TOVRA.EXE",
                           "tovra", "svchost.exe", "Explorer.EXE", "explorer"})
    EXPECT_FALSE(process_candidate(process(name, 8 * 1024 * kMib), 90.0f, 65, 400)) << name;
  // Only whole names are excluded.
  EXPECT_TRUE(process_candidate(process("tovra-helper", 8 * 1024 * kMib), 90.0f, 65, 400));
  // Begins with the excluded name "system" and must still be reported.
  EXPECT_TRUE(process_candidate(process("systemd", 8 * 1024 * kMib), 90.0f, 65, 400));
}

// 20 percent of the rated 65 W is 13 W, and the saving of 41.6 g equals 13 x 400 / 1000 x 8.
TEST(ProcessCandidate, PowerAndSavingFollowTheRatedPower) {
  // One byte short of 102 MiB, to show that `ram_mb` is rounded down to 101.
  const auto c = process_candidate(process("encoder.exe", k101Mib + kMib - 1, 7), 20.0f, 65, 400);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->raw_name, "encoder.exe");
  EXPECT_EQ(c->pid, 7u);
  EXPECT_DOUBLE_EQ(c->watts, 13.0);
  EXPECT_DOUBLE_EQ(c->co2_savings_g, 41.6);
  EXPECT_EQ(c->ram_mb, 101u);
  EXPECT_EQ(c->cpu_percent, 20.0f);
  EXPECT_EQ(c->reason, "Using 20.0% CPU and 101 MB RAM in background");
  EXPECT_EQ(c->recommended_action, "Review and close if unused");
  EXPECT_FALSE(c->name.empty());
  // Above 100 percent is not clamped.
  EXPECT_DOUBLE_EQ(process_candidate(process("x.exe", k101Mib), 150.0f, 65, 0)->watts, 97.5);
}

// 12.25 and 7.75 are exact in binary and therefore true ties, going to the even digits 12.2 and
// 7.8. 99.96 is no tie and carries over to 100.0.
TEST(ProcessReason, RoundsTheSinglePrecisionFigureToOneDecimalTiesToEven) {
  EXPECT_EQ(process_reason(12.25f, 1), "Using 12.2% CPU and 1 MB RAM in background");
  EXPECT_EQ(process_reason(7.75f, 2), "Using 7.8% CPU and 2 MB RAM in background");
  EXPECT_EQ(process_reason(5.1f, 101), "Using 5.1% CPU and 101 MB RAM in background");
  EXPECT_EQ(process_reason(99.96f, 0), "Using 100.0% CPU and 0 MB RAM in background");
}

// Does not wait: it notes the requested pause and runs `during`, which moves the fake machine's
// counters between the scan's two readings.
class CountingSleeper final : public core::Sleeper {
 public:
  explicit CountingSleeper(std::function<void()> during) : during_(std::move(during)) {}
  void sleep_for(std::chrono::nanoseconds d) override {
    slept.push_back(d);
    during_();
  }
  std::vector<std::chrono::nanoseconds> slept;

 private:
  std::function<void()> during_;
};

// A share is the process's ticks divided by the 4000 of all four processors, not by the 1000 of
// one.
TEST(ScanProcessCandidates, SharesOfTheWholeProcessorHighestFirst) {
  testing::TempDir dir;
  // Four logical processors: 4000 machine ticks pass during the pause, 1000 per processor.
  FakeMachine machine(dir.path() / "m", "12th Gen Intel(R) Core(TM) i5-12400", 4);
  const std::uint64_t big = 512 * kMib;
  machine.put({10, "browser", 0, big});
  machine.put({11, "tovra", 0, big});
  machine.put({12, "compiler", 0, big});
  machine.put({13, "editor", 0, big});
  machine.put({14, "small", 0, 64 * kMib});
  machine.put({15, "borderline", 0, big});
  machine.put({16, "ending", 0, big});
  CountingSleeper sleeper([&] {
    // The two amounts add up to the 4000 ticks that the shares below are measured against.
    machine.advance_ticks(2000, 2000);
    machine.add_use(10, 600);   // 60 % of one processor: 15 % of the machine
    machine.add_use(11, 4000);  // ourselves
    machine.add_use(12, 1600);  // 160 %: 40 %
    machine.add_use(13, 600);   // same share as the browser, listed after it
    // 75 percent of the machine, so only its 64 MiB keep it out of the findings.
    machine.add_use(14, 3000);
    machine.add_use(15, 200);  // exactly 5 %
    // Missing from the second reading, so it must be left out of the findings.
    machine.remove(16);
  });
  ProcessScanMachine where{machine.source(), &sleeper, 65.0};
  const auto found = scan_process_candidates(400, where);
  // Exactly one pause, hence one pair of readings for the whole table.
  EXPECT_THAT(sleeper.slept, ElementsAre(std::chrono::milliseconds(500)));
  // Highest share first; 10 and 13 tie at 15 percent and keep the order of the process table.
  ASSERT_THAT(found, ElementsAre(Field(&AgentProcessCandidate::pid, 12u),
                                 Field(&AgentProcessCandidate::pid, 10u),
                                 Field(&AgentProcessCandidate::pid, 13u)));
  EXPECT_FLOAT_EQ(found[0].cpu_percent, 40.0f);
  // 40 percent of the rated 65 W.
  EXPECT_DOUBLE_EQ(found[0].watts, 26.0);
  EXPECT_EQ(found[0].ram_mb, 512u);
  EXPECT_FLOAT_EQ(found[1].cpu_percent, 15.0f);
  EXPECT_EQ(found[1].raw_name, "browser");
}

// The webview's processes run under their own names; what makes them ours is that they were
// started under this program. A process that only inherited a reused parent id is not ours.
TEST(ScanProcessCandidates, NeverReportsThisProgramsOwnProcessTree) {
  testing::TempDir dir;
  FakeMachine machine(dir.path() / "m", "", 1);
  const std::uint64_t big = 512 * kMib;
  // The last two values are the start time and the parent pid. Process 23 belongs to the tree only
  // through 22, so the search has to follow more than one level. Process 24 names 20 as its parent
  // but started at 100, before that parent's 500, so it does not belong.
  machine.put({20, "host-binary", 0, big, 0, 0, 500});
  machine.put({21, "WebKitWebProcess", 0, big, 0, 0, 600, 20});
  machine.put({22, "bwrap", 0, 64 * kMib, 0, 0, 600, 20});
  machine.put({23, "WebKitNetworkProcess", 0, big, 0, 0, 700, 22});
  machine.put({24, "older-than-its-parent", 0, big, 0, 0, 100, 20});
  machine.put({25, "encoder", 0, big, 0, 0, 100, 1});
  CountingSleeper sleeper([&] {
    machine.advance_ticks(1000, 1000);
    // 300 of 2000 ticks is 15 percent. With 512 MiB each, all four pass both limits, and only
    // descent can keep 20, 21 and 23 out.
    for (std::uint32_t pid : {20u, 21u, 23u, 24u}) machine.add_use(pid, 300);
    machine.add_use(25, 200);
  });
  // The fourth value is this program's own pid, the root of the tree to leave out.
  const ProcessScanMachine where{machine.source(), &sleeper, 65.0, 20u};
  EXPECT_THAT(scan_process_candidates(400, where),
              ElementsAre(Field(&AgentProcessCandidate::pid, 24u),
                          Field(&AgentProcessCandidate::pid, 25u)));
}

// An empty process table gives an empty list, not a failure.
TEST(ScanProcessCandidates, NoProcessesGiveNoFindings) {
  testing::TempDir dir;
  FakeMachine machine(dir.path() / "m", "", 2);
  CountingSleeper sleeper([] {});
  EXPECT_THAT(scan_process_candidates(400, {machine.source(), &sleeper, 65.0}), IsEmpty());
}

TEST(ScanProcessCandidates, CloseEndsExactlyTheProcessesTheLatestScanReported) {
  // The remembered pids belong to the whole test process, so a list left by an earlier test could
  // otherwise allow a close that this test expects to be refused.
  for (auto listing :
       {apps::ProcessListing::Live, apps::ProcessListing::Detailed, apps::ProcessListing::Running})
    apps::remember_listed_pids(listing, {});
  testing::FakeTools tools;
  tools.install("taskkill", {{.stdout_text = "SUCCESS"}});
  testing::TempDir dir;
  FakeMachine machine(dir.path() / "m", "", 1);
  machine.put({10, "encoder", 0, 512 * kMib});
  // Has enough memory but uses no CPU, so the scan does not report it and closing it must be
  // refused although it is in the table.
  machine.put({11, "idle-worker", 0, 512 * kMib});
  // Captured by reference, so the second scan can run with a different use: first 300 of 2000
  // ticks, or 15 percent, then none.
  std::uint64_t encoder_use = 300;
  CountingSleeper sleeper([&] {
    machine.advance_ticks(1000, 1000);
    machine.add_use(10, encoder_use);
  });
  const ProcessScanMachine where{machine.source(), &sleeper, 65.0};
  ASSERT_THAT(scan_process_candidates(400, where),
              ElementsAre(Field(&AgentProcessCandidate::pid, 10u)));

  EXPECT_EQ(apps::terminate_process(10), "Process 10 terminated successfully");
  const auto other = apps::terminate_process(11);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "Failed to kill process 11: not in the latest process list");
  const auto calls = tools.calls("taskkill");
  // The refused close of 11 never reached the tool.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_THAT(calls[0].args, ElementsAre("/F", "/PID", "10"));

  // A later scan that no longer reports it takes it off the list.
  encoder_use = 0;
  EXPECT_THAT(scan_process_candidates(400, where), IsEmpty());
  EXPECT_FALSE(apps::terminate_process(10));
  // Still the single call from before: the pid is checked before the tool is run.
  EXPECT_EQ(tools.calls("taskkill").size(), 1u);
}

}  // namespace
}  // namespace tovra::agent
