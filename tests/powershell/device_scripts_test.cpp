// The scripts of the device pages: disk health, the device's age, the frequency counter, the event
// log's power events, the daily snapshot and the restart.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/clock.hpp"
#include "core/text.hpp"
#include "device/device_health.hpp"
#include "device/event_log.hpp"
#include "device/snapshot_writer.hpp"
#include "device/system_actions.hpp"
#include "platform/process_runners.hpp"
#include "powershell/script_suite.hpp"

namespace tovra::device {
void PrintTo(const DiskHealth& d, std::ostream* os) {
  *os << "{status " << (d.status ? std::string(ssd_smart_status_name(*d.status)) : "none")
      << ", wear " << (d.wear_percent ? std::to_string(*d.wear_percent) : "none") << ", hours "
      << (d.power_on_hours ? std::to_string(*d.power_on_hours) : "none") << "}";
}
void PrintTo(const EventEntry& e, std::ostream* os) {
  *os << e.time << " " << e.event_id;
}
void PrintTo(const AgeEstimate& a, std::ostream* os) {
  *os << a.years << " years by " << age_signal_source_name(a.source);
}
}  // namespace tovra::device

namespace tovra::testing {
namespace {

// MSFT_PhysicalDisk 0 holds C: (HealthStatus 0), its reliability counter Wear 3 and 5120 hours.
using DiskHealthScript = ScriptCase;
const CoveredScripts kDiskHealth{{"src/device/device_health.cpp", "kDiskHealthScript"}};

TEST_P(DiskHealthScript, ReadsTheDiskOfDriveC) {
  const auto health = device::read_disk_health();
  if (empty()) {
    EXPECT_EQ(health, device::DiskHealth{});
    return;
  }
  EXPECT_EQ(health, (device::DiskHealth{.status = device::SsdSmartStatus::healthy,
                                        .wear_percent = 3,
                                        .power_on_hours = 5120}));
}
TOVRA_SCRIPT_CASES(DiskHealthScript);

// Win32_BIOS.ReleaseDate 2021-03-15 and the InstallDate value 1640995200 (2022-01-01). The date
// must come out in the Gregorian calendar whatever the user's (th-TH counts 2564).
using DeviceAgeScripts = ScriptCase;
const CoveredScripts kDeviceAge{{"src/device/device_health.cpp", "kBiosDateScript"},
                                {"src/device/device_health.cpp", "kInstallDateScript"}};

TEST_P(DeviceAgeScripts, DatesTheDeviceByItsBios) {
  const auto estimate = device::estimate_device_age(std::nullopt);
  if (empty()) {
    EXPECT_EQ(estimate, std::nullopt);
    return;
  }
  const auto& clock = core::clock();
  const auto expected = device::choose_age(
      device::bios_age_years(std::string("2021-03-15"), clock.local_now().date()),
      device::install_age_years(std::string("1640995200"), clock.unix_seconds()), std::nullopt);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(expected->source, device::AgeSignalSource::bios);
  EXPECT_EQ(estimate, expected);
}
TOVRA_SCRIPT_CASES(DeviceAgeScripts);

// The processor's "% of Maximum Frequency" of _Total: 87. A German or Thai Windows names its
// counters in its own language, and a number must not print as "87,3".
using FrequencyScript = ScriptCase;
const CoveredScripts kFrequency{{"src/device/device_health.cpp", "kFrequencyScript"}};

TEST_P(FrequencyScript, ReadsThePercentOfMaximumFrequency) {
  const auto output = platform::run_powershell(device::frequency_counter_script());
  const auto reading = output ? text::parse_decimal_float(*output) : std::nullopt;
  if (empty()) {
    EXPECT_EQ(reading, std::nullopt);
    return;
  }
  EXPECT_EQ(reading, 87.0f) << output.value_or("(nothing)");
}
TOVRA_SCRIPT_CASES(FrequencyScript);

std::string days_ago(int days, const char* time) {
  const auto today = std::chrono::sys_days(core::clock().local_now().date());
  return core::format_date(std::chrono::year_month_day(today - std::chrono::days(days))) + "T" +
         time;
}

// System log events of the last 7 days, oldest first: a start (6005), a stop (6006), a boot
// (Kernel-General 12), and two sleeps (Kernel-Power 42 then 107), the second shorter than 10 s.
using PowerEventScripts = ScriptCase;
const CoveredScripts kPowerEvents{{"src/device/event_log.cpp", "kScriptStart"},
                                  {"src/device/event_log.cpp", "kDropShortSleeps"},
                                  {"src/device/event_log.cpp", "kKeepShortSleeps"},
                                  {"src/device/event_log.cpp", "kScriptEnd"}};

TEST_P(PowerEventScripts, ListsTheWeeksEventsOldestFirst) {
  using device::EventEntry;
  using device::ShortSleeps;
  for (const auto mode : {ShortSleeps::Drop, ShortSleeps::Keep}) {
    const auto events = device::query_event_log(device::power_events_script(mode));
    ASSERT_TRUE(events.has_value()) << events.error();
    std::vector<EventEntry> expected;
    if (single()) {
      expected = {{days_ago(2, "08:00:00"), 6005}};
    } else if (!empty()) {
      expected = {{days_ago(2, "08:00:00"), 6005},
                  {days_ago(2, "23:00:00"), 6006},
                  {days_ago(1, "07:00:00"), 12},
                  {days_ago(1, "12:00:00"), 42},
                  {days_ago(1, "13:00:00"), 107}};
      if (mode == ShortSleeps::Keep) {
        expected.push_back({days_ago(1, "18:00:00"), 42});
        expected.push_back({days_ago(1, "18:00:04"), 107});
      }
    }
    EXPECT_EQ(*events, expected) << (mode == ShortSleeps::Drop ? "drop" : "keep");
  }
}
TOVRA_SCRIPT_CASES(PowerEventScripts);

// Win32_OperatingSystem (16615532 KB, 8307766 KB free, booted 5 h 30 min ago) and the processes
// above 10 MB: chrome with a window (500 MB, 123.456 s), explorer without (150 MB).
using SnapshotScripts = ScriptCase;
const CoveredScripts kSnapshot{{"src/device/snapshot_writer.cpp", "kMemoryScript"},
                               {"src/device/snapshot_writer.cpp", "kHoursScript"},
                               {"src/device/snapshot_writer.cpp", "kProcessesScript"}};

TEST_P(SnapshotScripts, SavesTheDaysFigures) {
  IsolatedFolders folders(windows().root() / "home");
  const auto saved = device::write_daily_snapshot();
  if (empty()) {
    // Nothing to read is no day to save (or, at the most, a day of zeros).
    if (saved) {
      const auto file = folders.config_home() / "tovra_data" / "daily_snapshots" /
                        (core::clock().local_date() + ".json");
      EXPECT_EQ(nlohmann::json::parse(read_file(file)).at("total_memory_gb"), 0.0);
    }
    return;
  }
  ASSERT_TRUE(saved.has_value()) << saved.error();
  const auto file = folders.config_home() / "tovra_data" / "daily_snapshots" /
                    (core::clock().local_date() + ".json");
  const auto day = nlohmann::json::parse(read_file(file));
  EXPECT_EQ(day.at("total_memory_gb"), 15.85);
  EXPECT_EQ(day.at("used_memory_gb"), 7.92);
  const auto now = core::clock().local_now();
  const double since_midnight = now.hour + now.minute / 60.0;
  EXPECT_NEAR(day.at("uptime_hours").get<double>(), std::min(5.5, since_midnight), 0.05);
  ASSERT_EQ(day.at("top_apps").size(), 1u) << day.dump();
  EXPECT_EQ(day.at("top_apps")[0].at("name"), nonascii() ? "Überwachung" : "chrome");
  EXPECT_EQ(day.at("top_apps")[0].at("memory_mb"), 500.0);
  EXPECT_EQ(day.at("top_apps")[0].at("cpu_seconds"), 123.5);
  if (single()) {
    EXPECT_TRUE(day.at("top_background").empty());
    EXPECT_EQ(day.at("total_co2_grams"), 9.0);
  } else {
    ASSERT_EQ(day.at("top_background").size(), 1u) << day.dump();
    EXPECT_EQ(day.at("top_background")[0].at("name"), "explorer");
    EXPECT_EQ(day.at("top_background")[0].at("memory_mb"), 150.0);
    EXPECT_EQ(day.at("total_co2_grams"), 11.7);
  }
}
TOVRA_SCRIPT_CASES(SnapshotScripts);

using RestartScript = ScriptCase;
const CoveredScripts kRestart{{"src/device/system_actions.cpp", "Restart-Computer -Force"}};

TEST_P(RestartScript, AsksForAForcedRestart) {
  ASSERT_EQ(device::restart_via_powershell(), "Restarting...");
  // The host does not wait for PowerShell; the mock's log tells when the command ran.
  std::string log;
  for (int i = 0; i < 600 && log.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log = windows().log_text("restart.txt");
  }
  EXPECT_EQ(log, "Restart-Computer Force=True\n");
}
INSTANTIATE_TEST_SUITE_P(Scenarios, RestartScript,
                         ::testing::Values(::tovra::testing::all_scenarios().front()),
                         ::tovra::testing::scenario_name);

}  // namespace
}  // namespace tovra::testing
