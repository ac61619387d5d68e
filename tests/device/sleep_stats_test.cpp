#include "device/sleep_stats.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/invoke.hpp"
#include "support/fake_tools.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::device {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// 2026-03-10 12:00 at +01:00.
constexpr std::int64_t kTenthNoon = 1'773'140'400;
// 2026-03-29 01:00 UTC: +01:00 becomes +02:00.
constexpr std::int64_t kSpringForward = 1'774'746'000;
// 2026-10-25 01:00 UTC: +02:00 becomes +01:00.
constexpr std::int64_t kFallBack = 1'792'890'000;

constexpr long long kHour = 3600;

std::shared_ptr<core::FakeClock> zone_clock(std::int64_t unix_seconds) {
  auto clock = std::make_shared<core::FakeClock>(unix_seconds, 1h);
  clock->add_offset_change(kSpringForward, 2h);
  clock->add_offset_change(kFallBack, 1h);
  return clock;
}

core::LocalDateTime at(int day, unsigned hour, unsigned minute = 0, unsigned second = 0) {
  return {2026, 3, static_cast<unsigned>(day), hour, minute, second};
}

EventEntry ev(const std::string& time, std::uint32_t id) {
  return {time, id};
}

TEST(SleepStatsFrom, FollowsTheCaseTableAndRoundsFromUnroundedFigures) {
  struct Case {
    const char* name;
    PowerWeek week;
    double week_hours;
    bool hiberboot;
    SleepHibernateStats expected;
  };
  const PowerWeek busy{50 * kHour, 30 * kHour, 3, true};
  const Case cases[] = {
      {"no events, value set", {}, 168, true, {0.0, 168.0, 0.0, true, 0.252, 97.27, 13.1, 5.06}},
      {"no events, value not set", {}, 168, false, {0.0, 168.0, 0.0, false, 0.0, 0.0, 0.0, 0.0}},
      {"value set, slept 30 h", busy, 168, true, {30.0, 88.0, 50.0, true, 0.045, 17.37, 2.34, 0.9}},
      {"a shutdown seen", busy, 168, false, {30.0, 88.0, 50.0, false, 0.09, 34.74, 4.68, 1.81}},
      {"too few sleeps",
       {50 * kHour, 30 * kHour, 1, false},
       168,
       false,
       {30.0, 88.0, 50.0, false, 0.09, 34.74, 4.68, 1.81}},
      {"no shutdown, under an hour asleep",
       {60 * kHour, kHour / 2, 2, false},
       168,
       false,
       {0.5, 107.5, 60.0, true, 0.162, 62.53, 8.42, 3.25}},
      {"value set, under an hour asleep",
       {60 * kHour, kHour / 2, 0, true},
       168,
       true,
       {0.5, 107.5, 60.0, true, 0.162, 62.53, 8.42, 3.25}},
      {"no shutdown, slept 30 h",
       {50 * kHour, 30 * kHour, 2, false},
       168,
       false,
       {30.0, 88.0, 50.0, true, 0.045, 17.37, 2.34, 0.9}},
      // The week's own length caps and fills; the fallback standby stays 168 h.
      {"spring forward", {}, 169, true, {0.0, 169.0, 0.0, true, 0.252, 97.27, 13.1, 5.06}},
      {"fall back", {}, 167, true, {0.0, 167.0, 0.0, true, 0.252, 97.27, 13.1, 5.06}},
      {"more than the week",
       {200 * kHour, 170 * kHour, 2, true},
       167,
       false,
       {167.0, 0.0, 167.0, false, 0.501, 193.39, 26.05, 10.06}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sleep_stats_from(c.week, c.week_hours, c.hiberboot), c.expected) << c.name;
  }
}

TEST(WalkPowerEvents, MeasuresActiveAndSleepSpans) {
  struct Case {
    const char* name;
    std::vector<EventEntry> events;
    PowerWeek expected;
  };
  const auto now = at(10, 12);
  const Case cases[] = {
      {"on since a boot", {ev("2026-03-10T08:00:00", 6005)}, {4 * kHour, 0, 0, false}},
      {"still asleep",
       {ev("2026-03-10T08:00:00", 12), ev("2026-03-10T09:00:00", 42)},
       {kHour, 3 * kHour, 1, false}},
      {"hours off after a sleep count as sleep",
       {ev("2026-03-09T08:00:00", 6005), ev("2026-03-09T18:00:00", 42),
        ev("2026-03-09T18:30:00", 6006), ev("2026-03-10T08:00:00", 6005)},
       {14 * kHour, 14 * kHour, 1, true}},
      {"a second sleep restarts the sleep span",
       {ev("2026-03-10T06:00:00", 42), ev("2026-03-10T08:00:00", 42),
        ev("2026-03-10T09:00:00", 107)},
       {3 * kHour, kHour, 2, false}},
      {"a wake while on goes on from the first start",
       {ev("2026-03-10T06:00:00", 6005), ev("2026-03-10T07:00:00", 107),
        ev("2026-03-10T08:00:00", 12), ev("2026-03-10T10:00:00", 6006)},
       {4 * kHour, 0, 0, true}},
      {"a short sleep counts",
       {ev("2026-03-10T08:00:00", 6005), ev("2026-03-10T10:00:00", 42),
        ev("2026-03-10T10:00:05", 107)},
       {4 * kHour - 5, 5, 1, false}},
      {"sorted by time, equal times in the given order",
       {ev("2026-03-10T10:00:00", 107), ev("2026-03-10T09:00:00", 42),
        ev("2026-03-10T08:00:00", 6005), ev("2026-03-10T10:00:00", 42)},
       {kHour, kHour + 2 * kHour, 2, false}},
      {"unreadable records are skipped and not counted",
       {ev("2026-03-10T08:00:00", 6005), ev("2026-03-10T09:00:00.5", 42),
        ev("2026-03-10 09:30:00", 6006), ev("2026-03-10T10:00:00", 41),
        ev("2026-03-10T11:00:00", 6008)},
       {4 * kHour, 0, 0, false}},
      {"an event after now adds nothing", {ev("2026-03-10T13:00:00", 6005)}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(walk_power_events(c.events, now), c.expected) << c.name;
}

TEST(WallClockWeekHours, IsLongerOrShorterAcrossADaylightSavingChange) {
  const std::pair<std::int64_t, double> cases[] = {
      {kTenthNoon, 168.0},
      {kSpringForward + 3 * 86400, 169.0},
      {kSpringForward + 7 * 86400 + 1, 168.0},
      {kFallBack + 86400, 167.0},
  };
  for (const auto& [unix_seconds, hours] : cases) {
    EXPECT_EQ(wall_clock_week_hours(*zone_clock(unix_seconds)), hours) << unix_seconds;
  }
}

TEST(HiberbootEnabledIn, LooksForTheTextAnywhere) {
  const std::pair<std::string, bool> cases[] = {
      {"\r\nHKEY_LOCAL_MACHINE\\...\\Power\r\n    HiberbootEnabled    REG_DWORD    0x1\r\n", true},
      {"    HiberbootEnabled    REG_DWORD    0x0\r\n", false},
      {"    HiberbootEnabled    REG_DWORD    0x10\r\n", true},
      {"ERROR: The system was unable to find the specified registry key or value.", false},
      {"", false},
  };
  for (const auto& [output, set] : cases) EXPECT_EQ(hiberboot_enabled_in(output), set) << output;
}

class ReadSleepStats : public ::testing::Test {
 protected:
  testing::FakeTools tools;
  testing::ScopedClock clock{zone_clock(kTenthNoon)};

  void events_print(const std::string& output) {
    tools.install("powershell", {{.match = "Get-WinEvent", .stdout_text = output}});
  }
  void reg_prints(const std::string& output, int exit_code = 0) {
    tools.install("reg", {{.stdout_text = output, .exit_code = exit_code}});
  }
};

TEST_F(ReadSleepStats, WalksTheRecordedWeekAndAsksTheRegistry) {
  events_print(
      R"([{"Time":"2026-03-09T08:00:00","EventId":6005},{"Time":"2026-03-09T12:00:00","EventId":42},)"
      R"({"Time":"2026-03-09T12:00:05","EventId":107},{"Time":"2026-03-09T18:00:00","EventId":42},)"
      R"({"Time":"2026-03-10T08:00:00","EventId":107}])");
  reg_prints("    HiberbootEnabled    REG_DWORD    0x0\r\n", 1);

  const auto stats = read_sleep_hibernate_stats();
  ASSERT_TRUE(stats) << stats.error();
  // Two sleeps and no shutdown record: fast startup is taken to be in use.
  EXPECT_EQ(json::dump_compact(sleep_hibernate_stats_to_json(*stats)),
            R"({"total_sleep_hours":14.0,"total_shutdown_hours":140.0,"total_active_hours":14.0,)"
            R"("fast_startup_detected":true,"estimated_sleep_energy_kwh":0.021,)"
            R"("estimated_sleep_co2_grams":8.11,"estimated_yearly_waste_kwh":1.09,)"
            R"("estimated_yearly_waste_co2_kg":0.42})");

  const auto reg = tools.calls("reg");
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].args,
            (std::vector<std::string>{
                "query", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power", "/v",
                "HiberbootEnabled"}));
  const auto query = tools.calls("powershell");
  ASSERT_EQ(query.size(), 1u);
  const std::string script = query[0].args.back();
  for (const std::string part : {"Id = 6005, 6006", "Microsoft-Windows-Kernel-General'; Id = 12",
                                 "Microsoft-Windows-Kernel-Power'; Id = 42, 107", "AddDays(-7)",
                                 "yyyy-MM-ddTHH:mm:ss", "ConvertTo-Json -Compress"})
    EXPECT_THAT(script, HasSubstr(part));
  // Every sleep and wake of the week is kept, however short.
  EXPECT_THAT(script, Not(HasSubstr("TotalSeconds")));
}

TEST_F(ReadSleepStats, WithoutUsableEventsTheWholeWeekIsOffOverADaylightSavingChange) {
  testing::ScopedClock in_april{zone_clock(kSpringForward + 2 * 86400)};
  events_print(R"([{"Time":"x","EventId":6005}])");
  reg_prints("    HiberbootEnabled    REG_DWORD    0x1\r\n");
  const auto stats = read_sleep_hibernate_stats();
  ASSERT_TRUE(stats) << stats.error();
  EXPECT_EQ(*stats, (SleepHibernateStats{0.0, 169.0, 0.0, true, 0.252, 97.27, 13.1, 5.06}));
}

TEST_F(ReadSleepStats, NoOrUnreadableOutputIsAFailureNotAWeekSwitchedOff) {
  reg_prints("    HiberbootEnabled    REG_DWORD    0x1\r\n");
  const std::pair<std::string, std::string> cases[] = {
      {"", "Failed to query event log: PowerShell printed nothing"},
      {" \r\n", "Failed to query event log: PowerShell printed nothing"},
      {"null", "Failed to query event log: PowerShell printed no readable answer"},
      {"not json", "Failed to query event log: PowerShell printed no readable answer"},
      {R"([{"Time":"x"}])", "Failed to query event log: PowerShell printed no readable answer"},
  };
  for (const auto& [output, error] : cases) {
    events_print(output);
    const auto stats = read_sleep_hibernate_stats();
    ASSERT_FALSE(stats) << output;
    EXPECT_EQ(stats.error(), error) << output;
  }
}

TEST_F(ReadSleepStats, AMissingRegistryToolCountsAsNotSetAndMissingPowershellFails) {
  events_print(R"({"Time":"2026-03-10T08:00:00","EventId":6005})");
  const auto stats = read_sleep_hibernate_stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(*stats, (SleepHibernateStats{0.0, 164.0, 4.0, false, 0.0, 0.0, 0.0, 0.0}));

  testing::TempDir empty;
  testing::ScopedEnv env;
  env.set("TOVRA_WINDOWS_TOOLS", empty.path().string());
  const auto failed = read_sleep_hibernate_stats();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "Failed to query event log: " + std::generic_category().message(ENOENT));

  const auto answer = testing::call_command("get_sleep_hibernate_stats");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->text, failed.error());
}

}  // namespace
}  // namespace tovra::device
