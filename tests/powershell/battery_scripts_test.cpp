// The battery scripts of the Battery page, the live metrics and the agent's system step.
#include <gtest/gtest.h>

#include "agent/scan/agent_system_step.hpp"
#include "device/battery.hpp"
#include "metrics/live_metrics.hpp"
#include "platform/utf8_path.hpp"
#include "powershell/script_suite.hpp"
#include "support/fake_tools.hpp"

namespace tovra::device {
// Placed in the namespace of the type so that the test library finds it by argument-dependent
// lookup; a failed comparison then shows the fields as JSON.
void PrintTo(const BatteryInfo& info, std::ostream* os) {
  *os << json::dump_compact(battery_info_to_json(info));
}
}  // namespace tovra::device

namespace tovra::metrics {
// Needed separately from the battery printer above, because lookup follows the namespace of each
// type.
void PrintTo(const BatteryStatus& status, std::ostream* os) {
  *os << json::dump_compact(battery_to_json(status));
}
}  // namespace tovra::metrics

namespace tovra::testing {
namespace {

// Win32_Battery of the typical fixture: 87 %, discharging (1), 245 minutes left; 54000 mWh
// designed, 48330 mWh full: 89.5 % health.
using BatteryInfoScript = ScriptCase;
// Pairs a source file with the name of the script constant in it that these tests exercise.
const CoveredScripts kBatteryInfo{{"src/device/battery.cpp", "kBatteryScript"}};

// The expected figures are rounded results: 48330 / 54000 gives 89.5 percent, and 245 / 60 minutes
// gives 4.08 hours. A machine without a battery is a success with a default value, not an error.
TEST_P(BatteryInfoScript, ReadsTheFirstBattery) {
  const auto info = device::read_battery_info();
  ASSERT_TRUE(info.has_value()) << info.error();
  if (empty()) {
    EXPECT_EQ(*info, device::BatteryInfo{});
    return;
  }
  device::BatteryInfo expected;
  expected.present = true;
  expected.charge_percent = 87.0;
  expected.health_percent = 89.5;
  expected.cycle_count = 212;
  expected.design_capacity_mwh = 54000;
  expected.full_charge_capacity_mwh = 48330;
  expected.status = "Discharging";
  expected.estimated_hours_remaining = 4.08;
  EXPECT_EQ(*info, expected);
}
TOVRA_SCRIPT_CASES(BatteryInfoScript);

using BatteryChargeScript = ScriptCase;
const CoveredScripts kBatteryCharge{{"src/device/battery.cpp", "kChargeScript"}};

// Two sources meet here: a fake powercfg supplies the report file, and the script supplies charge
// and status.
TEST_P(BatteryChargeScript, AddsChargeAndStatusToTheReport) {
  IsolatedFolders folders(windows().root() / "home");
  // The fake writes the fixture to the path that follows /output in its arguments, standing in for
  // the report powercfg would produce. It must be in place before the report is read.
  FakeTools::install_program(
      platform::path_from_utf8(std::getenv("TOVRA_WINDOWS_TOOLS")) / "powercfg",
      {{.write_after_arg = "/output",
        .write_text = read_file(std::filesystem::path(TOVRA_SOURCE_DIR) /
                                "tests/fixtures/battery/report.html")}});
  const auto report = device::read_battery_report();
  // Holds in the empty scenario too, because presence comes from the report; only the charge is
  // then missing.
  ASSERT_TRUE(report.present);
  if (empty()) {
    EXPECT_EQ(report.charge_percent, std::nullopt);
    return;
  }
  EXPECT_EQ(report.charge_percent, 87.0);
  // Status code 1 is the discharging state of the fixture, turned into text by the same function
  // the report uses.
  EXPECT_EQ(report.status, device::report_status_text(1));
}
TOVRA_SCRIPT_CASES(BatteryChargeScript);

using LiveBatteryScript = ScriptCase;
// The constant shares its name with one in the device code, so the path is what tells the two
// apart.
const CoveredScripts kLiveBattery{{"src/metrics/live_metrics.cpp", "kBatteryScript"}};

// Minutes stay as the fixture gives them, 245, with no conversion to hours. Without a battery the
// whole status is absent, rather than filled with zeros.
TEST_P(LiveBatteryScript, ReadsChargeStateAndMinutesLeft) {
  const auto status = metrics::read_battery_status();
  if (empty()) {
    EXPECT_EQ(status, std::nullopt);
    return;
  }
  EXPECT_EQ(status, (metrics::BatteryStatus{
                        .charge_percent = 87, .is_charging = false, .minutes_remaining = 245}));
}
TOVRA_SCRIPT_CASES(LiveBatteryScript);

using BatteryHealthScript = ScriptCase;
const CoveredScripts kBatteryHealth{
    {"src/agent/scan/agent_system_step.cpp", "kBatteryHealthScript"}};

// A number printed in the user's culture ("89,5" in de-DE) is no number to the reader.
TEST_P(BatteryHealthScript, ReadsFullOverDesignedCapacity) {
  const auto health = agent::read_battery_health_percent();
  if (empty()) {
    // No battery must give no value, since 0 would read as a fully worn one.
    EXPECT_EQ(health, std::nullopt);
    return;
  }
  EXPECT_EQ(health, 89.5);
}
TOVRA_SCRIPT_CASES(BatteryHealthScript);

}  // namespace
}  // namespace tovra::testing
