// The device commands as the pages call them, through the real router.
#include <gtest/gtest.h>

#include "device/device_health.hpp"
#include "metrics/sampler_test_support.hpp"
#include "record/agent_state_store.hpp"
#include "shell/invoke.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::device {
namespace {

using testing::call_command;

// The mode must match exactly: another letter case or a trailing blank is refused. The fake
// powercfg is installed from the start, so it could have been called, and the valid mode at the
// end shows that the same setup does work.
TEST(PowerCommands, AnUnknownModeIsRefusedBeforeAnyProgramStarts) {
  testing::FakeTools tools;
  tools.install("powercfg", {{}});
  for (const std::string args :
       {R"({"mode":"turbo"})", R"({"mode":"Eco"})", R"({"mode":"eco "})"}) {
    const auto outcome = call_command("set_power_mode", args);
    ASSERT_TRUE(outcome) << args;
    EXPECT_FALSE(outcome->ok) << args;
    EXPECT_EQ(outcome->text, "Invalid power mode") << args;
  }
  EXPECT_FALSE(tools.was_called("powercfg"));

  const auto applied = call_command("set_power_mode", R"({"mode":"eco"})");
  ASSERT_TRUE(applied);
  EXPECT_TRUE(applied->ok) << applied->text;
  // A command without a result answers the JSON value null, not an empty text.
  EXPECT_EQ(applied->text, "null");
}

// Some commands put their own words before the system's error and others pass it on bare, and the
// pages receive exactly these texts. The PDF really exists, so a missing file cannot be the reason
// why open_file_location fails.
TEST(PowerCommands, WithAnEmptyToolsFolderEveryOneAnswersTheStartErrorAndNothingRuns) {
  testing::TempDir empty;
  testing::TempDir files;
  testing::write_file(files / "report.pdf", "%PDF");
  testing::ScopedEnv env;
  env.set("TOVRA_WINDOWS_TOOLS", empty.path().string());
  const std::string cause = std::generic_category().message(ENOENT);
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"get_active_power_mode", "{}", cause},
      {"set_power_mode", R"({"mode":"performance"})", cause},
      {"restart_system", "{}", "Failed to invoke shutdown: " + cause},
      {"restart_computer", "{}", "Failed to restart: " + cause},
      {"shutdown_computer", "{}", "Failed to shutdown: " + cause},
      {"open_file_location", json::dump_compact({{"path", (files / "report.pdf").string()}}),
       cause},
  };
  for (const auto& [command, args, error] : cases) {
    const auto outcome = call_command(command, args);
    ASSERT_TRUE(outcome) << command;
    EXPECT_FALSE(outcome->ok) << command;
    EXPECT_EQ(outcome->text, error) << command;
  }
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

TEST(PowerCommands, AnswerTheirTextsAsJsonStrings) {
  testing::FakeTools tools;
  // The output holds the identifier of the Windows balanced scheme without its display name, so
  // the mode has to be found from the identifier.
  tools.install("powercfg",
                {{.stdout_text = "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e"}});
  tools.install("shutdown", {{}});
  tools.install("powershell", {{}});
  // The answers are JSON, so a plain text arrives with its quotation marks.
  const std::pair<std::string, std::string> cases[] = {
      {"get_active_power_mode", R"("balanced")"},
      {"restart_system", "null"},
      {"restart_computer", R"("Restarting...")"},
      {"shutdown_computer", R"("Shutting down in 5 seconds...")"},
  };
  for (const auto& [command, answer] : cases) {
    const auto outcome = call_command(command);
    ASSERT_TRUE(outcome) << command;
    EXPECT_TRUE(outcome->ok) << command << ": " << outcome->text;
    EXPECT_EQ(outcome->text, answer) << command;
  }
}

// Traces one report through its sources. From 2020-01-01 to the faked date are 1827 days, and 1827
// / 365.25 gives 5.0020533 years. The empty install date and the zero power-on hours offer no age,
// so the BIOS is named as the source. Wear of 150 is capped at 100, yet the zero hours are still
// reported. Throttling is 7 + 5 = 12 minutes and the uptime average is (2 + 4 + 6) / 3 = 4.0.
TEST(DeviceHealthCommand, CombinesDiskAgeDailyMetricsAndTheFlag) {
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  testing::FakeTools tools;
  // 2025-01-01 12:00:00 UTC.
  metrics::testing_support::FakeClockScope clock{1735732800};
  // The three scripts all go to PowerShell, so the fake tells them apart by a word in the command
  // line.
  tools.install("powershell",
                {{.match = "Get-StorageReliabilityCounter",
                  .stdout_text = R"({"Health":"Warning","Wear":150,"PowerOnHours":0})"},
                 {.match = "Win32_BIOS", .stdout_text = "2020-01-01\r\n"},
                 {.match = "InstallDate", .stdout_text = ""}});
  ASSERT_TRUE(record::AgentStateStore::instance().update([](record::AgentState& state) {
    state.daily_metrics.uptime_hours = {
        {"2024-12-30", 2.0}, {"2024-12-31", 4.0}, {"2025-01-01", 6.0}};
    state.daily_metrics.throttling_minutes = {{"2024-12-31", 7}, {"2025-01-01", 5}};
  }));
  thermal_throttling_active.store(true);

  const auto outcome = call_command("get_device_health");
  // The flag is shared by the whole program. It is reset before the assertions, because a failed
  // ASSERT leaves the test at once and would pass the raised flag on to later tests.
  thermal_throttling_active.store(false);
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->ok) << outcome->text;
  EXPECT_EQ(outcome->text,
            R"({"age_years":5.0020533,"age_signal_source":"bios","thermal_throttling_active":true,)"
            R"("thermal_throttling_minutes_30d":12,"uptime_hours_30d_avg":4.0,)"
            R"("ssd_smart_status":"warning","ssd_wear_percent":100,"ssd_power_on_hours":0})");
  EXPECT_EQ(tools.calls("powershell").size(), 3u);
}

// One bad cycle count empties the whole battery record, and with no powercfg installed the report
// is empty too. Both commands still succeed: a missing battery is an answer with present false,
// not an error.
TEST(BatteryCommands, AnswerTheirRecords) {
  testing::TempDir dir;
  testing::FakeTools tools;
  testing::IsolatedFolders folders{dir.path()};
  tools.install("powershell", {{.match = "ConvertTo-Json -Compress -Depth 3",
                                .stdout_text = R"({"present":true,"cycle_count":12.5})"}});
  const auto info = call_command("get_battery_info");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->ok);
  EXPECT_EQ(info->text,
            R"({"present":false,"charge_percent":null,"health_percent":null,"cycle_count":null,)"
            R"("design_capacity_mwh":null,"full_charge_capacity_mwh":null,"status":null,)"
            R"("estimated_hours_remaining":null})");
  const auto report = call_command("get_battery_report");
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->ok);
  EXPECT_EQ(report->text,
            R"({"present":false,"design_capacity_mwh":null,"full_charge_capacity_mwh":null,)"
            R"("health_percent":null,"cycle_count":null,"charge_percent":null,"status":null})");
}

}  // namespace
}  // namespace tovra::device
