/*
 * Drives record_agent_run against a real state file in a temporary folder and checks what it
 * returns, what it stores and what it refuses. A scan result goes in, the updated AgentState comes
 * back, and load_agent_state rereads it so that memory and disk can be compared. Runs within a
 * test build on each other through that one file, so their order matters: totals, history and the
 * findings already counted carry over from run to run. Tests that need a particular past write it
 * through AgentStateStore before recording.
 */
#include "agent/agent_run_history.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "record/agent_state_store.hpp"
#include "support/temp_env.hpp"

namespace tovra::agent {
namespace {

// dir has to be declared before folders: members are built in order, and folders takes the path of
// dir.
class RecordAgentRunTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};

  // Builds a scan whose totals are given outright instead of being summed from findings. The three
  // lists hold default entries, since only their lengths matter here, and the byte total is fixed
  // at 1000.
  static AgentScanResult scan(const std::string& at, double co2, double kwh, std::size_t files,
                              std::size_t startup, std::size_t processes) {
    AgentScanResult r;
    r.scanned_at = at;
    r.total_co2_savings_g = co2;
    r.total_energy_savings_kwh = kwh;
    r.total_size_bytes = 1000;
    r.files.resize(files);
    r.startup.resize(startup);
    r.processes.resize(processes);
    return r;
  }
};

TEST_F(RecordAgentRunTest, FirstRunCreatesTheFileAndCountsEveryFinding) {
  auto state = record_agent_run(scan("2026-12-14T09:15:00Z", 12.5, 0.25, 2, 1, 3));
  ASSERT_TRUE(state) << state.error();
  ASSERT_EQ(state->history.size(), 1u);
  // The last figure is the candidate count over all three lists: 2 files + 1 startup entry + 3
  // processes = 6.
  EXPECT_EQ(state->history[0],
            (record::AgentRunHistoryEntry{"2026-12-14T09:15:00Z", 12.5, 0.25, 1000, 6}));
  EXPECT_EQ(state->last_run, "2026-12-14T09:15:00Z");
  EXPECT_EQ(state->first_run, "2026-12-14T09:15:00Z");
  EXPECT_EQ(state->lifetime_runs, 1u);
  EXPECT_EQ(state->lifetime_co2_savings_g, 12.5);
  EXPECT_EQ(state->lifetime_energy_savings_kwh, 0.25);
  // The returned state has to equal the stored one, so a caller can use it without loading the
  // file again.
  EXPECT_EQ(record::load_agent_state(), *state);
}

TEST_F(RecordAgentRunTest, EmptyScanStillCountsAndSixRunsKeepTheNewestFive) {
  for (int i = 1; i <= 6; ++i)
    ASSERT_TRUE(record_agent_run(scan(std::to_string(i), 1, 0.5, 0, 0, 0)));
  const record::AgentState state = record::load_agent_state();
  // Run 1 is the one dropped, yet the lifetime figures still include it: 6 runs × 0.5 kWh = 3.0.
  ASSERT_EQ(state.history.size(), 5u);
  EXPECT_EQ(state.history.front().scanned_at, "2");
  EXPECT_EQ(state.history.back().scanned_at, "6");
  EXPECT_EQ(state.history.back().candidate_count, 0u);
  EXPECT_EQ(state.lifetime_runs, 6u);
  EXPECT_EQ(state.lifetime_energy_savings_kwh, 3.0);
}

TEST_F(RecordAgentRunTest, FirstRunIsKeptOnlyWhenItIsKnown) {
  // Returns an update that gives the record a chosen past. The inner lambda copies its captures
  // because it runs later, when the parameters of this call are gone.
  const auto stored = [](std::uint64_t runs, std::vector<std::string> history,
                         std::optional<std::string> first) {
    return [=](record::AgentState& s) {
      s.lifetime_runs = runs;
      for (const auto& at : history) s.history.push_back({at, 1, 1, 1, 1});
      s.first_run = first;
    };
  };
  // The oldest history entry is the first run only if no run has left the history. With 2 runs
  // counted and 2 entries, "a" is the first; with 40 counted and 2 entries, or 3 counted and none,
  // the first run is unknown and stays unset instead of being filled with a wrong one.
  const struct {
    const char* what;
    std::function<void(record::AgentState&)> before;
    std::optional<std::string> first_run;
  } cases[] = {
      {"no run yet", stored(0, {}, std::nullopt), "new"},
      {"every run still in the history", stored(2, {"a", "b"}, std::nullopt), "a"},
      {"older runs dropped from the history", stored(40, {"a", "b"}, std::nullopt), std::nullopt},
      {"history emptied by the reset, count kept", stored(3, {}, std::nullopt), std::nullopt},
      {"already known", stored(40, {"a", "b"}, "first"), "first"},
  };
  for (const auto& c : cases) {
    // Removing the file gives each case an empty record; otherwise the runs and first_run of the
    // case before would carry over.
    std::filesystem::remove(record::agent_state_path());
    ASSERT_TRUE(record::AgentStateStore::instance().update(c.before)) << c.what;
    auto state = record_agent_run(scan("new", 1, 1, 0, 0, 0));
    ASSERT_TRUE(state) << c.what;
    EXPECT_EQ(state->first_run, c.first_run) << c.what;
    // Later runs keep it.
    ASSERT_TRUE(record_agent_run(scan("later", 1, 1, 0, 0, 0))) << c.what;
    EXPECT_EQ(record::load_agent_state().first_run, c.first_run) << c.what;
  }
}

TEST_F(RecordAgentRunTest, RunCounterSaturatesAndDailyMetricsAreLeftAlone) {
  ASSERT_TRUE(record::AgentStateStore::instance().update([](record::AgentState& s) {
    // This is the largest 64-bit unsigned value, so a plain increment would wrap the counter to 0.
    s.lifetime_runs = 18446744073709551615ull;
    s.daily_metrics.cpu_joules["1999-01-01"] = 5;  // far too old, but not ours to prune
  }));
  auto state = record_agent_run(scan("t", 0, 0, 0, 0, 0));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->lifetime_runs, 18446744073709551615ull);
  EXPECT_EQ(state->daily_metrics.cpu_joules.count("1999-01-01"), 1u);
}

TEST_F(RecordAgentRunTest, FailuresLeaveTheStoredRecordAsItWas) {
  ASSERT_TRUE(record_agent_run(scan("first", 1, 1, 0, 0, 0)));
  // The raw text is kept, not the parsed state, so that even a rewrite with the same meaning but
  // other bytes would show.
  const std::string before = testing::read_file(record::agent_state_path());
  // A total no scan makes would, added up, overflow the lifetime sums and block every later write.
  const struct {
    // Each row breaks the range in one total only, so the field named in the error is unambiguous.
    // NaN has its own row because ordered comparisons with it are false: tests for "below 0" and
    // "above 1e15" alone would let it through.
    double co2, kwh;
    const char* field;
  } implausible[] = {
      {std::numeric_limits<double>::max(), 0, "total_co2_savings_g"},
      {1e15 * 1.01, 0, "total_co2_savings_g"},
      {-1, 0, "total_co2_savings_g"},
      {std::nan(""), 0, "total_co2_savings_g"},
      {0, -0.5, "total_energy_savings_kwh"},
      {0, std::numeric_limits<double>::infinity(), "total_energy_savings_kwh"},
  };
  for (const auto& c : implausible) {
    auto refused = record_agent_run(scan("second", c.co2, c.kwh, 0, 0, 0));
    ASSERT_FALSE(refused) << c.co2 << " " << c.kwh;
    EXPECT_EQ(refused.error(),
              std::string("Failed to record run: ") + c.field + " must be a number from 0 to 1e15");
    EXPECT_EQ(testing::read_file(record::agent_state_path()), before);
  }
  // The upper bound itself is accepted, and the refusals before it do not hinder later runs.
  ASSERT_TRUE(record_agent_run(scan("third", 1e15, 1e15, 0, 0, 0)));

  std::filesystem::remove(record::agent_state_path());
  // A directory in the place of the file makes the write fail without relying on file permissions.
  std::filesystem::create_directory(record::agent_state_path());
  auto blocked = record_agent_run(scan("fourth", 1, 1, 0, 0, 0));
  ASSERT_FALSE(blocked);
  EXPECT_THAT(blocked.error(), ::testing::StartsWith("Failed to write state: "));
}

// The same 36 files found by five runs are one saving, not five; only what a run finds anew, or
// finds again after it ran under another id, adds to the totals.
TEST_F(RecordAgentRunTest, FindingsFoundAgainAreNotCountedAnew) {
  const auto file = [](std::string path, double g, std::uint64_t bytes) {
    AgentFileCandidate f;
    f.path = std::move(path);
    f.co2_savings_g = g;
    f.size_bytes = bytes;
    return f;
  };
  AgentStartupCandidate updater;
  updater.raw_name = "Updater";
  updater.exe = "C:\\Updater\\up.exe";
  updater.co2_savings_g = 10;
  AgentProcessCandidate worker;
  worker.raw_name = "Worker.exe";
  worker.pid = 40;
  worker.watts = 5;
  worker.co2_savings_g = 16;
  // Sums the CO2 total from the findings, unlike the fixture's scan, so the share of each finding
  // is known. Energy is 0.027 kWh per startup entry and 0.04 per process, which is 5 W × 8 / 1000
  // for the worker; the files have size 0 and add none.
  const auto run = [](std::string at, std::vector<AgentFileCandidate> files,
                      std::vector<AgentStartupCandidate> startup,
                      std::vector<AgentProcessCandidate> processes) {
    AgentScanResult r;
    r.scanned_at = std::move(at);
    r.files = std::move(files);
    r.startup = std::move(startup);
    r.processes = std::move(processes);
    for (const auto& f : r.files) r.total_co2_savings_g += f.co2_savings_g;
    for (const auto& s : r.startup) r.total_co2_savings_g += s.co2_savings_g;
    for (const auto& p : r.processes) r.total_co2_savings_g += p.co2_savings_g;
    r.total_energy_savings_kwh = 0.027 * static_cast<double>(r.startup.size()) +
                                 0.04 * static_cast<double>(r.processes.size());
    return r;
  };
  std::vector<AgentFileCandidate> files;
  for (int i = 0; i < 36; ++i) files.push_back(file("/home/a/f" + std::to_string(i), 2.5, 0));
  // This run totals 36 × 2.5 + 10 + 16 = 116 g and 0.027 + 0.04 = 0.067 kWh.
  const auto first = run("1", files, {updater}, {worker});
  ASSERT_TRUE(record_agent_run(first));
  for (int i = 2; i <= 5; ++i)
    ASSERT_TRUE(record_agent_run(run(std::to_string(i), files, {updater}, {worker})));
  record::AgentState state = record::load_agent_state();
  EXPECT_EQ(state.lifetime_runs, 5u);
  // Still 116 g after five runs, not 580.
  EXPECT_DOUBLE_EQ(state.lifetime_co2_savings_g, first.total_co2_savings_g);
  EXPECT_DOUBLE_EQ(state.lifetime_energy_savings_kwh, first.total_energy_savings_kwh);
  EXPECT_EQ(state.history.back().total_co2_savings_g,
            first.total_co2_savings_g);  // what the run found

  // A new file, and the same program under a new process id (ended and started again), count;
  // the updater in another letter case of the process's image name does not matter.
  worker.pid = 41;
  files.push_back(file("/home/a/new", 4, 0));
  ASSERT_TRUE(record_agent_run(run("6", files, {updater}, {worker})));
  // The new file brings 4 g and the restarted worker 16 g, so 116 g becomes 136 g and 0.067 kWh
  // becomes 0.107. The 36 old files and the updater add nothing.
  state = record::load_agent_state();
  EXPECT_DOUBLE_EQ(state.lifetime_co2_savings_g, first.total_co2_savings_g + 4 + 16);
  EXPECT_DOUBLE_EQ(state.lifetime_energy_savings_kwh, first.total_energy_savings_kwh + 0.04);

  // The digests survive the file, hold neither paths nor names, and the page's copy of the
  // record cannot drop them.
  const std::string text = testing::read_file(record::agent_state_path());
  EXPECT_THAT(text, ::testing::HasSubstr("\"counted_findings\""));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("/home/a")));
  // One digest for each of the 36 files, the new file and the updater, and two for the worker,
  // because process ids 40 and 41 are separate findings: 40 in all.
  EXPECT_EQ(state.counted_findings.size(), 36u + 1 + 1 + 2);
}

}  // namespace
}  // namespace tovra::agent
