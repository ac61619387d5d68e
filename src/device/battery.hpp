#pragma once
// The battery as the management classes report it, and as the system's battery report states its
// capacities and cycle count.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace tovra::device {

// What the battery script prints, and the answer of get_battery_info (same fields and keys).
struct BatteryInfo {
  bool present = false;
  std::optional<double> charge_percent;
  std::optional<double> health_percent;
  std::optional<std::uint64_t> cycle_count;
  std::optional<std::uint64_t> design_capacity_mwh;
  std::optional<std::uint64_t> full_charge_capacity_mwh;
  std::optional<std::string> status;
  std::optional<double> estimated_hours_remaining;
  bool operator==(const BatteryInfo&) const = default;
};

std::string_view battery_script();
// An object, or an array of the eight values in field order; integers only where the field is
// whole; `present` true only when it says true.
json::Result<BatteryInfo> battery_info_from_json(const json::Value& value);
// The script's output: blank or unreadable gives the default record (no battery).
BatteryInfo battery_info_from_output(std::string_view output);
json::Ordered battery_info_to_json(const BatteryInfo& info);
// Runs the battery script; the error is the system's text when PowerShell could not be started.
std::expected<BatteryInfo, std::string> read_battery_info();

struct BatteryReport {
  bool present = false;
  std::optional<std::uint64_t> design_capacity_mwh;
  std::optional<std::uint64_t> full_charge_capacity_mwh;
  std::optional<double> health_percent;
  std::optional<std::uint64_t> cycle_count;
  std::optional<double> charge_percent;
  std::optional<std::string> status;
  bool operator==(const BatteryReport&) const = default;
};

// The number before the first "mWh" after `label`, in the last tag's text: "45,036", "45.036" and
// "45 036" read 45036.
std::optional<std::uint64_t> parse_mwh_value(std::string_view text, std::string_view label);
// The number in the first table cell after `label`, thousands commas allowed.
std::optional<std::uint64_t> parse_td_number(std::string_view text, std::string_view label);
// The report's text of a BatteryStatus code: "Charging", "Discharging", "Full" or none.
std::optional<std::string> report_status_text(std::uint64_t code);
// The battery page's text of a BatteryStatus code: the report's text, else "Unknown".
std::string info_status_text(std::optional<std::uint64_t> code);

// Has "powercfg" write its battery report to `path` (one day of history when `with_duration`);
// waits for it and ignores how it went.
void run_battery_report(const std::filesystem::path& path, bool with_duration);
// Capacities, health and cycles from the report's HTML, before the charge query.
BatteryReport battery_report_from_html(std::string_view html);
// The report written to a fresh private folder of the user's temporary folder, read, and deleted
// with its folder; then the charge and status. Never fails.
BatteryReport read_battery_report();
json::Ordered battery_report_to_json(const BatteryReport& report);

}  // namespace tovra::device
