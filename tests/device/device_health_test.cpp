/*
 * Checks the regular health tick and the report built from what it stores. sample_device_health
 * reads a frequency counter through PowerShell, compares it with the given load, sets the shared
 * flag thermal_throttling_active and adds a minute to today's entries in the agent state. The
 * remaining tests cover functions without side effects that turn program output into disk health
 * and age estimates, choose one age, and combine it all with the daily metrics into the JSON
 * record. Flag and state store are shared by the whole program, so the tick tests redirect the
 * folders and reset the flag.
 */
#include "device/device_health.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "device_test_support.hpp"
#include "metrics/sampler_test_support.hpp"
#include "platform/powershell_text.hpp"
#include "record/agent_state_store.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::device {
namespace {

using metrics::testing_support::FakeClockScope;
using ::testing::HasSubstr;
using Strings = std::vector<std::string>;

// 2024-06-10 12:00:00 UTC, the fake clock's local date with no offset.
constexpr std::string_view kToday = "2024-06-10";
// Comparisons with NaN are false, so a NaN reading or load must come out as not throttled.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Throttled means a reading below 95 together with a load above 70. Both limits are themselves
// excluded: 95.0 at a load of 99 is not throttled, nor is 10.0 at exactly 70.
TEST(IsThrottled, NeedsALowReadingUnderAHighLoadBothStrictly) {
  struct Case {
    std::optional<float> reading;
    float load;
    bool throttled;
  };
  const Case cases[] = {
      {94.9f, 70.1f, true}, {95.0f, 99.0f, false},        {10.0f, 70.0f, false},
      {0.0f, 100.0f, true}, {std::nullopt, 99.0f, false}, {kNaN, 99.0f, false},
      {50.0f, kNaN, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_throttled(c.reading, c.load), c.throttled)
        << (c.reading ? *c.reading : -1.0f) << " at " << c.load;
  }
}

// Runs ticks against redirected folders, a scripted PowerShell and a faked clock, so that the day
// a minute is booked under is known in advance.
class DeviceHealthTick : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  testing::FakeTools tools;
  FakeClockScope clock;

  // The flag outlives the test object, so a tick that raised it would otherwise affect the next
  // test.
  void TearDown() override { thermal_throttling_active.store(false); }

  void counter_prints(const std::string& output, int exit_code = 0) {
    tools.install("powershell", {{.stdout_text = output, .exit_code = exit_code}});
  }
  // Loads the state afresh, so the tests see what the tick saved.
  record::DailyMetrics stored() const { return record::load_agent_state().daily_metrics; }
};

// A minute of uptime is booked on every tick here, even when the counter gives no reading; the
// throttled minute is added only when the limits are met. Unlike the battery script, output from a
// run that ended with an error is not used: 12 with exit code 1 counts as no reading.
TEST_F(DeviceHealthTick, ReadsTheCounterSetsTheFlagAndBooksTheMinute) {
  struct Case {
    std::string output;
    int exit_code;
    float load;
    bool throttled;
  };
  const Case cases[] = {
      {"94.9\r\n", 0, 70.1f, true}, {"94.9", 0, 70.0f, false},
      {"95", 0, 99.0f, false},      {"87,5", 0, 99.0f, false},  // a decimal comma is no reading
      {"", 0, 99.0f, false},        {"12", 1, 99.0f, false},    // PowerShell failed
      {"1.2e1", 0, 80.0f, true},
  };
  for (const auto& c : cases) {
    // A new state folder for each case keeps the expected uptime at exactly one minute; in a
    // shared one the minutes would add up.
    testing::TempDir state_dir;
    testing::IsolatedFolders isolated{state_dir.path()};
    counter_prints(c.output, c.exit_code);
    // The flag starts as the opposite of what is expected, so the tick has to write it in both
    // directions and cannot just leave it alone.
    thermal_throttling_active.store(!c.throttled);

    sample_device_health(c.load);

    EXPECT_EQ(thermal_throttling_active.load(), c.throttled) << c.output;
    const auto metrics = stored();
    EXPECT_EQ(metrics.uptime_hours,
              (std::map<std::string, double>{{std::string(kToday), 1.0 / 60.0}}))
        << c.output;
    if (c.throttled) {
      EXPECT_EQ(metrics.throttling_minutes,
                (std::map<std::string, std::uint32_t>{{std::string(kToday), 1}}));
    } else {
      // A tick without throttling leaves no entry for the day, not even a zero.
      EXPECT_TRUE(metrics.throttling_minutes.empty()) << c.output;
    }
  }
  const auto calls = tools.calls("powershell");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].args, (Strings{"-NoProfile", "-NonInteractive", "-Command",
                                    platform::powershell_utf8_script(frequency_counter_script())}));
  EXPECT_THAT(std::string(frequency_counter_script()),
              HasSubstr("Win32_PerfFormattedData_Counters_ProcessorInformation"));
}

TEST_F(DeviceHealthTick, AddsToTodayKeepsOtherDaysAndPrunesOldOnes) {
  // Seeds one day to keep, one that is 40 days old, a throttling counter already at its 32-bit
  // maximum, and two values that the tick has no business changing.
  ASSERT_TRUE(record::AgentStateStore::instance().update([](record::AgentState& state) {
    state.daily_metrics.uptime_hours = {{"2024-06-09", 5.0}, {"2024-05-01", 9.0}};
    state.daily_metrics.throttling_minutes = {{std::string(kToday), 4294967295u}};
    state.daily_metrics.cpu_joules = {{"2024-06-09", 12.0}};
    state.schedule = "weekly";
  }));
  counter_prints("50.0");
  sample_device_health(90.0f);
  sample_device_health(90.0f);

  const auto state = record::load_agent_state();
  const auto& metrics = state.daily_metrics;
  EXPECT_EQ(metrics.uptime_hours.size(), 2u);  // 2024-05-01 is more than 30 days back
  EXPECT_DOUBLE_EQ(metrics.uptime_hours.at("2024-06-09"), 5.0);
  // Two ticks give 2/60 of an hour under today, next to the untouched entry of the day before.
  EXPECT_DOUBLE_EQ(metrics.uptime_hours.at(std::string(kToday)), 2.0 / 60.0);
  EXPECT_EQ(metrics.throttling_minutes.at(std::string(kToday)), 4294967295u);  // saturated
  EXPECT_DOUBLE_EQ(metrics.cpu_joules.at("2024-06-09"), 12.0);
  EXPECT_EQ(state.schedule, "weekly");
}

TEST_F(DeviceHealthTick, ATickThatOutlastsMidnightBooksUnderTheDayItStarted) {
  clock.clock().set_unix(1718063999);  // 2024-06-10 23:59:59
  // The fake runs for a second, which leaves time to move the clock while the tick is still
  // waiting for its output.
  tools.install("powershell", {{.stdout_text = "50", .sleep_seconds = 1}});
  std::thread tick([] { sample_device_health(90.0f); });
  // The counter has been started, so the day was taken; midnight passes while it runs.
  testing_support::wait_for_calls(tools, "powershell");
  // The clock now shows 00:00:01 of the next day. A tick that took the date after the counter had
  // finished would book under 2024-06-11.
  clock.clock().advance(std::chrono::seconds(2));
  // The tick has to end before the state is read, since it stores its minute last, after the
  // counter's output.
  tick.join();

  const auto metrics = stored();
  EXPECT_EQ(metrics.uptime_hours, (std::map<std::string, double>{{"2024-06-10", 1.0 / 60.0}}));
  EXPECT_EQ(metrics.throttling_minutes, (std::map<std::string, std::uint32_t>{{"2024-06-10", 1}}));
}

TEST_F(DeviceHealthTick, AFailedWriteIsLoggedOncePerTickAndKeepsTheFlag) {
  // A file where the state folder belongs: the record cannot be written.
  const auto state_folder = record::AgentStateStore::instance().path().parent_path();
  // The parent folder is made first, so that there is a place for the file that blocks the state
  // folder.
  std::filesystem::create_directories(state_folder.parent_path());
  testing::write_file(state_folder, "not a folder");
  counter_prints("40");

  ::testing::internal::CaptureStderr();
  sample_device_health(95.0f);
  const std::string log = ::testing::internal::GetCapturedStderr();

  // The flag does not depend on the saved record, so the report can still show throttling while
  // the disk refuses writes.
  EXPECT_TRUE(thermal_throttling_active.load());
  const std::string line = "[device-health] sampler persist failed: ";
  EXPECT_THAT(log, HasSubstr(line + "Failed to create state dir: "));
  // The first and the last occurrence are at the same position, so the line was logged once.
  EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

// The health words must match by case: "healthy" in small letters is unknown, as is any text
// without a mapping here, while a number gives no status at all. Wear is capped at 100, even from
// the largest 64-bit value, but power-on hours keep that value unchanged. A list around the
// record, an error text or no output gives an empty result.
TEST(DiskHealthFromOutput, ReadsStatusWearAndHours) {
  using S = SsdSmartStatus;
  struct Case {
    std::optional<std::string> output;
    DiskHealth expected;
  };
  const Case cases[] = {
      {R"({"Health":"Healthy","Wear":3,"PowerOnHours":15200})", {S::healthy, 3, 15200}},
      {R"({"Health":"Warning","Wear":null,"PowerOnHours":null})", {S::warning, {}, {}}},
      {R"({"Health":"Unhealthy"})", {S::critical, {}, {}}},
      {R"({"Health":"healthy"})", {S::unknown, {}, {}}},
      {R"({"Health":"Unknown","Wear":150,"PowerOnHours":0})", {S::unknown, 100, 0}},
      {R"({"Health":0,"Wear":3.5})", {{}, {}, {}}},
      {R"({"Wear":-1,"PowerOnHours":"12"})", {{}, {}, {}}},
      {R"({"Wear":18446744073709551615,"PowerOnHours":18446744073709551615})",
       {{}, 100, 18446744073709551615u}},
      {R"([{"Health":"Healthy"}])", {}},
      {"Get-Partition : No MSFT_Partition objects found", {}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(disk_health_from_output(c.output), c.expected) << c.output.value_or("(none)");
  }
}

// The results are compared exactly, so the divisions must be done in 32-bit floats as written
// here. 2020-01-01 to 2025-01-01 spans 1827 days, with two leap days. A BIOS date in the future
// still counts as age 0, whereas an install time equal to or after now gives no estimate.
TEST(AgeEstimates, FollowTheirSignalsIn32BitFloats) {
  const std::chrono::year_month_day today{std::chrono::year(2025), std::chrono::January,
                                          std::chrono::day(1)};
  EXPECT_EQ(bios_age_years("2020-01-01", today), 1827.0f / 365.25f);
  EXPECT_EQ(bios_age_years("2026-03-01", today),
            0.0f);  // a future date is age 0, still an estimate
  EXPECT_EQ(bios_age_years("01/01/2020", today), std::nullopt);
  EXPECT_EQ(bios_age_years(std::nullopt, today), std::nullopt);

  const std::int64_t now = 1735689600;  // 2025-01-01 00:00:00 UTC
  EXPECT_EQ(install_age_years(std::to_string(now - 86400 * 730), now), 730.0f / 365.25f);
  EXPECT_EQ(install_age_years("+" + std::to_string(now - 86400), now), 1.0f / 365.25f);
  EXPECT_EQ(install_age_years(std::to_string(now), now), std::nullopt);
  EXPECT_EQ(install_age_years(std::to_string(now + 5), now), std::nullopt);
  // Negative seconds are valid and mean a time before 1970, here one day before a present of zero.
  EXPECT_EQ(install_age_years("-86400", 0), 1.0f / 365.25f);
  // The last text has too many digits for 64 bits and is refused like the malformed ones.
  for (const std::string bad : {"", "12a", "1.5e9", "+-5", "99999999999999999999"})
    EXPECT_EQ(install_age_years(bad, now), std::nullopt) << bad;

  // 8766 hours are one full year of 365.25 days, yet they count as four. This matches 6 hours of
  // use a day, or 2191.5 hours for a year of age.
  EXPECT_EQ(disk_use_age_years(8766), 4.0f);
  EXPECT_EQ(disk_use_age_years(0), std::nullopt);
  EXPECT_EQ(disk_use_age_years(std::nullopt), std::nullopt);
}

// The largest estimate wins, and on a tie the order is BIOS, Windows install, disk use. An age of
// 0.0 is still an estimate and gives a result, unlike a missing one.
TEST(ChooseAge, TakesTheLargestAndKeepsTheEarlierSourceOnATie) {
  using A = AgeSignalSource;
  struct Case {
    std::optional<float> bios, install, disk;
    std::optional<AgeEstimate> expected;
  };
  const Case cases[] = {
      {5.0f, 3.0f, 4.0f, AgeEstimate{5.0f, A::bios}},
      {3.0f, 5.0f, 4.0f, AgeEstimate{5.0f, A::windows_install}},
      {3.0f, 4.0f, 5.0f, AgeEstimate{5.0f, A::ssd_usage}},
      {4.0f, 4.0f, std::nullopt, AgeEstimate{4.0f, A::bios}},
      {std::nullopt, 4.0f, 4.0f, AgeEstimate{4.0f, A::windows_install}},
      {0.0f, std::nullopt, std::nullopt, AgeEstimate{0.0f, A::bios}},
      {std::nullopt, std::nullopt, 2.0f, AgeEstimate{2.0f, A::ssd_usage}},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_age(c.bios, c.install, c.disk), c.expected);
}

TEST(DeviceHealthReport, SumsAndAveragesTheDailyMetricsAndWritesTheRecord) {
  record::AgentState state = record::agent_state_default();
  // With no days stored the average is 0.0 and not the outcome of dividing by zero, while missing
  // disk and age values are written as null.
  EXPECT_EQ(json::dump_compact(device_health_to_json(device_health_from(state, {}, {}, false))),
            R"({"age_years":null,"age_signal_source":null,"thermal_throttling_active":false,)"
            R"("thermal_throttling_minutes_30d":0,"uptime_hours_30d_avg":0.0,)"
            R"("ssd_smart_status":null,"ssd_wear_percent":null,"ssd_power_on_hours":null})");

  // The report averages over whatever entries are stored and does not check their dates: even the
  // key "x" counts, giving (2 + 4 + 6) / 3 = 4.0. Dropping old days is left to the tick.
  state.daily_metrics.uptime_hours = {{"2024-01-01", 2.0}, {"2024-03-01", 4.0}, {"x", 6.0}};
  // The sum would be 4294967300, five above the 32-bit maximum, so the report holds 4294967295
  // instead of wrapping round to 4.
  state.daily_metrics.throttling_minutes = {{"2024-01-01", 4294967290u}, {"2024-01-02", 10u}};
  const DiskHealth disk{SsdSmartStatus::healthy, 3, 15200};
  const AgeEstimate age{1827.0f / 365.25f, AgeSignalSource::bios};
  EXPECT_EQ(json::dump_compact(device_health_to_json(device_health_from(state, disk, age, true))),
            R"({"age_years":5.0020533,"age_signal_source":"bios","thermal_throttling_active":true,)"
            R"("thermal_throttling_minutes_30d":4294967295,"uptime_hours_30d_avg":4.0,)"
            R"("ssd_smart_status":"healthy","ssd_wear_percent":3,"ssd_power_on_hours":15200})");
}

}  // namespace
}  // namespace tovra::device
