// The agent scan run: totals, assembly, fallbacks of failing steps, steps running together, the
// time stamp, and the cached intensity of the command body.
#include "agent/scan/agent_scan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "agent/scan/agent_system_step.hpp"
#include "record/agent_state_store.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::agent {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

constexpr std::uint64_t kGib = 1ull << 30;
// Noon UTC on 18 June 2026, as the stamp expected further down shows.
constexpr std::int64_t kNow = 1'781'784'000;

// Price and size are the parts that matter to the totals; the other texts are fillers. The braces
// fill the struct by position, so the order has to follow its fields.
AgentFileCandidate file(std::string name, std::uint64_t size, double grams = 1.0) {
  return {std::move(name), "/p", "r", size, grams, "Move to recycle bin", std::nullopt};
}
AgentStartupCandidate startup(double grams) {
  return {"n", "n", "e", "No usage record found", std::nullopt, grams, "Disable from startup"};
}
AgentProcessCandidate process(double watts, double grams) {
  return {"n", "n.exe", 1, "r", watts, 10.0f, 200, grams, "Review and close if unused"};
}

// Runs a scan on the shared runtime and waits for its result.
AgentScanResult finish(framework::Task<AgentScanResult> scan) {
  // use_future turns the coroutine into a std::future, so the test thread can block on it while
  // the runtime does the work. An exception that leaves the scan is rethrown by get().
  auto future =
      asio::co_spawn(framework::Runtime::shared().io(), std::move(scan), asio::use_future);
  // The limit turns a scan that hangs into a failed test instead of a stuck test program.
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    throw std::runtime_error("the scan did not end");
  return future.get();
}

// Runs the scan alone, without storing the intensity.
AgentScanResult run(double grid, AgentScanSteps steps) {
  return finish(run_agent_scan_body(grid, std::move(steps)));
}

// Runs the command form, which also caches the intensity in the record before scanning.
AgentScanResult run_command(double grid, AgentScanSteps steps) {
  return finish(run_agent_scan(grid, std::move(steps)));
}

// The battery figure is passed through, so a test can tell from the summary what the battery step
// delivered.
AgentSystemSummary good_summary(std::optional<double> battery) {
  AgentSystemSummary s;
  s.ram_used_percent = 40;
  s.disk_used_percent = 50;
  s.battery_health_percent = battery;
  s.uptime_hours = 2;
  s.overall_health = "good";
  return s;
}

// Steps that find nothing and record the grid they were given.
struct Recorder {
  // The steps run at the same time on different threads, so writes to the fields below need the
  // lock.
  std::mutex mutex;
  // Filled in the order the steps happen to run, so it tells how many were priced and at what
  // value, but not which came first.
  std::vector<double> grids;
  std::optional<record::FileFilter> filter;
  std::optional<std::uint64_t> recycle_min_kb;
  void saw(double grid) {
    std::lock_guard lock(mutex);
    grids.push_back(grid);
  }
};

// The steps keep a reference to the recorder, which has to outlive the scan. Battery and summary
// take no intensity, so a complete run records four values.
AgentScanSteps quiet_steps(Recorder& r) {
  AgentScanSteps s;
  s.files = [&r](const record::FileFilter& f, double g) {
    r.saw(g);
    // Taken only after saw() has released it: std::mutex is not recursive, and locking it twice on
    // one thread would be undefined.
    std::lock_guard lock(r.mutex);
    r.filter = f;
    return std::vector<AgentFileCandidate>{};
  };
  s.recycle_bin = [&r](std::uint64_t kb, double g) {
    r.saw(g);
    std::lock_guard lock(r.mutex);
    r.recycle_min_kb = kb;
    return std::vector<AgentFileCandidate>{};
  };
  s.startup = [&r](double g) {
    r.saw(g);
    return std::vector<AgentStartupCandidate>{};
  };
  s.processes = [&r](double g) {
    r.saw(g);
    return std::vector<AgentProcessCandidate>{};
  };
  s.battery = [] { return std::optional<double>(88.0); };
  s.summary = good_summary;
  return s;
}

class AgentScanTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  // The two-hour offset makes local time differ from UTC, so a stamp in local time would be
  // noticed.
  testing::ScopedClock clock{std::make_shared<core::FakeClock>(kNow, std::chrono::hours(2))};
};

TEST(ScanTotals, AddUpSavingsEnergyAndBytes) {
  AgentScanResult three_startup;
  // Startup entries count a fixed 0.027 kWh each, whatever their grams: 3 × 0.027 = 0.081.
  three_startup.startup = {startup(10.8), startup(10.8), startup(10.8)};
  add_scan_totals(three_startup);
  EXPECT_EQ(three_startup.total_energy_savings_kwh, 0.081);
  EXPECT_DOUBLE_EQ(three_startup.total_co2_savings_g, 32.4);
  EXPECT_EQ(three_startup.total_size_bytes, 0u);

  AgentScanResult two_files;
  // 1.5 GiB × 0.0018 = 0.0027 kWh, which shows that energy is rounded to three decimals while
  // bytes stay exact.
  two_files.files = {file("walked", kGib, 0.84), file("binned", kGib / 2, 0.42)};
  add_scan_totals(two_files);
  EXPECT_EQ(two_files.total_size_bytes, 1'610'612'736u);
  EXPECT_EQ(two_files.total_energy_savings_kwh, 0.003);  // 0.0027 rounded

  AgentScanResult mixed;
  mixed.files = {file("f", 4 * kGib, 2.0)};
  mixed.startup = {startup(1.5)};
  mixed.processes = {process(13.0, 41.6), process(2.5, 0.5)};
  add_scan_totals(mixed);
  // 0.027 + 4 × 0.0018 + 13 × 8 / 1000 + 2.5 × 8 / 1000 = 0.1582
  EXPECT_EQ(mixed.total_energy_savings_kwh, 0.158);
  // Grams are added as the findings state them: 2.0 + 1.5 + 41.6 + 0.5.
  EXPECT_DOUBLE_EQ(mixed.total_co2_savings_g, 45.6);

  AgentScanResult none;
  add_scan_totals(none);
  EXPECT_EQ(none.total_co2_savings_g, 0.0);
  EXPECT_EQ(none.total_energy_savings_kwh, 0.0);
  EXPECT_EQ(none.total_size_bytes, 0u);
}

// Values out of range become 0 instead of being cut to the nearest limit. 2000 is still accepted,
// 2000.5 is not.
TEST(ScanGridIntensity, NegativeImplausibleOrNonNumbersCountAsZero) {
  EXPECT_EQ(scan_grid_intensity(400), 400);
  EXPECT_EQ(scan_grid_intensity(2000), 2000);
  EXPECT_EQ(scan_grid_intensity(2000.5), 0);
  EXPECT_EQ(scan_grid_intensity(1e308), 0);
  EXPECT_EQ(scan_grid_intensity(INFINITY), 0);
  EXPECT_EQ(scan_grid_intensity(0), 0);
  EXPECT_EQ(scan_grid_intensity(-50), 0);
  EXPECT_EQ(scan_grid_intensity(std::nan("")), 0);
  EXPECT_EQ(scan_grid_intensity(-INFINITY), 0);
}

TEST_F(AgentScanTest, AssemblesWalkThenBinFindingsAndStampsUtc) {
  // The filter is stored first because the scan takes it from the record and not from its caller.
  ASSERT_TRUE(record::AgentStateStore::instance().update([](record::AgentState& s) {
    s.file_filter = record::FileFilter{{"/only/here"}, 2048, 7};
  }));
  AgentScanSteps steps;
  steps.files = [](const record::FileFilter& f, double) {
    EXPECT_EQ(f, (record::FileFilter{{"/only/here"}, 2048, 7}));
    return std::vector<AgentFileCandidate>{file("small-walked", 100), file("big-walked", 900)};
  };
  steps.recycle_bin = [](std::uint64_t kb, double) {
    // The recycle bin gets only the minimum size of the filter, not its folders or days.
    EXPECT_EQ(kb, 2048u);
    return std::vector<AgentFileCandidate>{file("huge-binned", 5000)};
  };
  // At 400 this gives 0.027 × 400 = 10.8 g, and the process below 10 × 8 × 400 / 1000 = 32 g; both
  // appear in the expected total.
  steps.startup = [](double g) { return std::vector<AgentStartupCandidate>{startup(0.027 * g)}; };
  steps.processes = [](double g) {
    return std::vector<AgentProcessCandidate>{process(10, 10 * 8 * g / 1000)};
  };
  steps.battery = [] { return std::optional<double>(91.5); };
  steps.summary = good_summary;
  const auto result = run(400, steps);
  // The walk comes before the bin and neither is sorted by size: the largest file is last, and 100
  // stays ahead of 900.
  EXPECT_THAT(result.files, ElementsAre(Field(&AgentFileCandidate::name, "small-walked"),
                                        Field(&AgentFileCandidate::name, "big-walked"),
                                        Field(&AgentFileCandidate::name, "huge-binned")));
  EXPECT_EQ(result.system, good_summary(91.5));
  // The three files count 1 g each by the default of file().
  EXPECT_DOUBLE_EQ(result.total_co2_savings_g, 3.0 + 10.8 + 32.0);
  EXPECT_EQ(result.total_size_bytes, 6000u);
  // 12:00 and not 14:00, although the clock runs two hours ahead of UTC.
  EXPECT_EQ(result.scanned_at, "2026-06-18T12:00:00+00:00");
}

TEST_F(AgentScanTest, FindingsArePricedWithNoNegativeOrAbsurdIntensity) {
  const struct {
    double given;
    double used;
  } cases[] = {{400, 400}, {0, 0}, {-120, 0}, {1e308, 0}};
  for (const auto& c : cases) {
    // A new recorder for each case, since its list only grows.
    Recorder r;
    run(c.given, quiet_steps(r));
    EXPECT_THAT(r.grids, ElementsAre(c.used, c.used, c.used, c.used)) << c.given;
  }
}

TEST_F(AgentScanTest, AFailingStepIsReplacedByItsFallback) {
  Recorder r;
  // Stands for any step that breaks. Its int is never returned, so the steps calling it state
  // their own return type and end with an unreachable return.
  const auto fail = [](auto...) -> int { throw std::runtime_error("step broke"); };
  {
    auto steps = quiet_steps(r);
    steps.files = [&](const record::FileFilter&, double) -> std::vector<AgentFileCandidate> {
      fail();
      return {};
    };
    steps.recycle_bin = [](std::uint64_t, double) {
      return std::vector<AgentFileCandidate>{file("binned", 5)};
    };
    steps.startup = [&](double) -> std::vector<AgentStartupCandidate> {
      fail();
      return {};
    };
    steps.processes = [](double) { return std::vector<AgentProcessCandidate>{process(1, 1)}; };
    const auto result = run(400, steps);
    // The walk failed, but the findings of the bin are kept: each step falls back on its own, here
    // to an empty list.
    EXPECT_THAT(result.files, ElementsAre(Field(&AgentFileCandidate::name, "binned")));
    EXPECT_THAT(result.startup, IsEmpty());
    EXPECT_EQ(result.processes.size(), 1u);
    EXPECT_EQ(result.system, good_summary(88.0));
  }
  {
    // The battery job fails: the summary is still computed, without a battery figure.
    auto steps = quiet_steps(r);
    steps.battery = []() -> std::optional<double> { throw std::runtime_error("no shell"); };
    EXPECT_EQ(run(400, steps).system, good_summary(std::nullopt));
  }
  {
    // The summary job fails: the fallback summary.
    auto steps = quiet_steps(r);
    steps.summary = [](std::optional<double>) -> AgentSystemSummary {
      throw std::runtime_error("no readings");
    };
    steps.processes = [&](double) -> std::vector<AgentProcessCandidate> {
      fail();
      return {};
    };
    const auto result = run(400, steps);
    // The process step fails in the same run, so two failures do not affect each other, and the
    // time stamp is still set.
    EXPECT_EQ(result.system, fallback_agent_system_summary());
    EXPECT_THAT(result.processes, IsEmpty());
    EXPECT_FALSE(result.scanned_at.empty());
  }
}

// Each step waits until all five are under way, then sleeps its own time: the scan lasts about as
// long as its slowest step, not the sum.
TEST_F(AgentScanTest, TheFiveStepsRunAtTheSameTime) {
  std::mutex mutex;
  std::condition_variable cv;
  int started = 0;
  int met = 0;
  // The lock is held while counting and waiting; wait_for releases it during the wait so that the
  // other steps can enter.
  const auto step = [&](std::chrono::milliseconds own) {
    std::unique_lock lock(mutex);
    ++started;
    cv.notify_all();
    // Run one after another, the first step would wait out the 10 seconds with started at 1 and
    // not be counted in met.
    if (cv.wait_for(lock, std::chrono::seconds(10), [&] { return started >= 5; })) ++met;
    // Without this the sleeps would happen under the lock, one after another, and the time check
    // would fail.
    lock.unlock();
    core::RealSleeper().sleep_for(own);
  };
  using std::chrono::milliseconds;
  AgentScanSteps steps;
  steps.files = [&](const record::FileFilter&, double) {
    step(milliseconds(100));
    return std::vector<AgentFileCandidate>{};
  };
  steps.recycle_bin = [&](std::uint64_t, double) {
    step(milliseconds(200));
    return std::vector<AgentFileCandidate>{};
  };
  steps.startup = [&](double) {
    step(milliseconds(300));
    return std::vector<AgentStartupCandidate>{};
  };
  steps.processes = [&](double) {
    step(milliseconds(400));
    return std::vector<AgentProcessCandidate>{};
  };
  steps.battery = [&] {
    step(milliseconds(500));
    return std::optional<double>();
  };
  // Not one of the five: it takes the battery result as its argument, so it can only start after
  // that step.
  steps.summary = good_summary;
  // The real steady clock is read here, because the fixture's fake clock does not measure how long
  // the steps take.
  const auto begun = std::chrono::steady_clock::now();
  run(400, steps);
  const auto took = std::chrono::steady_clock::now() - begun;
  EXPECT_EQ(met, 5) << "a step ran alone";
  // The slowest step takes 500 ms, while the five sleeps add up to 100 + 200 + 300 + 400 + 500 =
  // 1500 ms.
  EXPECT_GE(took, milliseconds(500));
  EXPECT_LT(took, milliseconds(1500)) << "the steps ran one after another";
}

TEST_F(AgentScanTest, TheRecordStaysWritableWhileTheStepsRun) {
  Recorder r;
  auto steps = quiet_steps(r);
  steps.files = [](const record::FileFilter&, double) {
    // A writer of the record gets through while the walk is under way.
    EXPECT_TRUE(record::AgentStateStore::instance().update(
        [](record::AgentState& s) { s.schedule = "daily"; }));
    return std::vector<AgentFileCandidate>{};
  };
  run(400, steps);
  // The write made during the walk has to survive the scan, so the scan may not put back an older
  // copy of the record.
  EXPECT_EQ(record::load_agent_state().schedule, "daily");
}

TEST_F(AgentScanTest, CommandCachesAPlausibleIntensityAndClearsItWithZero) {
  Recorder r;
  run_command(412.5, quiet_steps(r));
  EXPECT_EQ(record::load_agent_state().user_grid_intensity_g_per_kwh, 412.5);
  // A refused value is logged and leaves the cached one; the scan still runs, pricing at 0.
  for (double refused : {-3.0, 1e308}) {
    ::testing::internal::CaptureStderr();
    // Both outcomes matter: the log line proves the value was refused, and the unchanged 412.5
    // that it did not replace or clear the stored one.
    run_command(refused, quiet_steps(r));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::HasSubstr("[agent] failed to cache grid intensity: Failed to set grid "
                                     "intensity: "));
    EXPECT_EQ(record::load_agent_state().user_grid_intensity_g_per_kwh, 412.5);
  }
  run_command(0, quiet_steps(r));
  // Zero is a valid request meaning that no value is set, so the field becomes empty instead of
  // holding 0.
  EXPECT_EQ(record::load_agent_state().user_grid_intensity_g_per_kwh, std::nullopt);
}

TEST_F(AgentScanTest, CommandScansEvenWhenTheRecordCannotBeWritten) {
  // The state folder is a file: nothing can be written under it.
  testing::write_file(folders.config_home() / "Tovra", "not a folder");
  Recorder r;
  ::testing::internal::CaptureStderr();
  const auto result = run_command(400, quiet_steps(r));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, ::testing::HasSubstr("[agent] failed to cache grid intensity: Failed to "));
  EXPECT_EQ(result.system, good_summary(88.0));
  // Findings are priced with the intensity passed in, not with the cached one, so failing to store
  // it does not change the result.
  EXPECT_THAT(r.grids, ElementsAre(400.0, 400.0, 400.0, 400.0));
}

}  // namespace
}  // namespace tovra::agent
