#include "device/battery.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <random>
#include <sstream>

#include "core/text.hpp"
#include "metrics/battery_status_code.hpp"
#include "platform/known_folders.hpp"
#include "platform/process_runners.hpp"
#include "platform/stored_file.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::device {
namespace {

constexpr std::string_view kBatteryScript = R"ps($ErrorActionPreference='SilentlyContinue'
$r = [ordered]@{ present = $false; charge_percent = $null; health_percent = $null; cycle_count = $null; design_capacity_mwh = $null; full_charge_capacity_mwh = $null; status = $null; estimated_hours_remaining = $null }
$b = Get-CimInstance -ClassName Win32_Battery | Select-Object -First 1
if ($b) {
  $r.present = $true
  $r.charge_percent = [double]$b.EstimatedChargeRemaining
  $r.status = [int]$b.BatteryStatus
  $run = $b.EstimatedRunTime
  if ($run -and $run -ne 71582788) { $r.estimated_hours_remaining = [math]::Round($run / 60.0, 2) }
  $static = Get-CimInstance -Namespace root/wmi -ClassName BatteryStaticData | Select-Object -First 1
  $full = Get-CimInstance -Namespace root/wmi -ClassName BatteryFullChargedCapacity | Select-Object -First 1
  $cycles = Get-CimInstance -Namespace root/wmi -ClassName BatteryCycleCount | Select-Object -First 1
  if ($static.DesignedCapacity) { $r.design_capacity_mwh = [int64]$static.DesignedCapacity }
  if ($full.FullChargedCapacity) { $r.full_charge_capacity_mwh = [int64]$full.FullChargedCapacity }
  if ($null -ne $cycles.CycleCount) { $r.cycle_count = [int64]$cycles.CycleCount }
  if ($r.design_capacity_mwh -and $r.full_charge_capacity_mwh -and $r.design_capacity_mwh -gt 0) {
    $h = [math]::Max(0.0, [math]::Min(100.0, $r.full_charge_capacity_mwh / $r.design_capacity_mwh * 100))
    $r.health_percent = [math]::Round($h, 1)
  }
}
$r | ConvertTo-Json -Compress -Depth 3)ps";

constexpr std::string_view kChargeScript =
    "Get-CimInstance Win32_Battery | Select-Object -First 1 | Select-Object "
    "EstimatedChargeRemaining, BatteryStatus | ConvertTo-Json -Compress";

constexpr std::array<std::string_view, 8> kInfoKeys{
    "present",     "charge_percent",           "health_percent",
    "cycle_count", "design_capacity_mwh",      "full_charge_capacity_mwh",
    "status",      "estimated_hours_remaining"};

constexpr std::string_view kReportFileName = "tovra_battery.html";

json::Result<std::optional<std::uint64_t>> read_optional_u64(const json::Value& v) {
  if (v.is_null()) return std::optional<std::uint64_t>();
  auto n = json::read_u64(v);
  if (!n) return std::unexpected(n.error());
  return std::optional<std::uint64_t>(*n);
}

json::Result<bool> read_present(const json::Value& v) {
  if (v.is_null()) return false;
  return json::read_bool(v);
}

// Only white space, then an unsigned decimal number with one optional "+".
std::optional<std::uint64_t> parse_whole(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string without(std::string text, char drop) {
  text.erase(std::remove(text.begin(), text.end(), drop), text.end());
  return text;
}

json::Ordered optional_whole(const std::optional<std::uint64_t>& n) {
  return n ? json::Ordered(*n) : json::Ordered(nullptr);
}

// Empty when the file is missing, unreadable or not UTF-8.
std::string read_report_text(const std::filesystem::path& path) {
  // The report is a page of a few hundred KB.
  auto bytes = platform::read_stored_file(path, 64ull << 20);
  if (!bytes || text::decode_utf8_lossy(*bytes) != *bytes) return {};
  return std::move(*bytes);
}

// A folder only this call uses, so no other process or overlapping call can read, replace or
// delete the report in it.
std::optional<std::filesystem::path> make_private_folder() {
  const auto temp = platform::temp_folder();
  if (!temp) return std::nullopt;
  std::random_device random;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::uint64_t token = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    std::ostringstream name;
    name << "tovra-battery-" << std::hex << token;
    const auto folder = *temp / name.str();
    std::error_code ec;
    if (std::filesystem::create_directory(folder, ec)) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
      if (!ec) return folder;
      std::filesystem::remove(folder, ec);
      return std::nullopt;
    }
    if (ec && ec != std::errc::file_exists) return std::nullopt;
  }
  return std::nullopt;
}

void add_charge_and_status(BatteryReport& report) {
  const auto output = platform::run_powershell_query(kChargeScript);
  if (!output) return;
  const std::string_view trimmed = *output;
  if (trimmed.empty()) return;
  const auto value = json::parse(trimmed);
  if (!value || value->kind() != json::Value::Kind::Object) return;
  if (const auto* charge = value->find("EstimatedChargeRemaining"); charge && charge->is_number())
    report.charge_percent = charge->as_double();
  if (const auto* code = value->find("BatteryStatus")) {
    if (const auto n = json::read_u64(*code)) report.status = report_status_text(*n);
  }
}

}  // namespace

std::string_view battery_script() {
  return kBatteryScript;
}

namespace {

// The script hands over Win32_Battery's code (0 when the battery gives none), read by the table
// every reader shares; a text is taken as it stands.
json::Result<std::optional<std::string>> read_status(const json::Value& v) {
  if (v.kind() == json::Value::Kind::String) return std::optional<std::string>(v.as_string());
  if (v.is_null()) return std::optional<std::string>();
  auto code = json::read_u64(v);
  if (!code) return std::unexpected(code.error());
  return std::optional<std::string>(info_status_text(*code));
}

}  // namespace

json::Result<BatteryInfo> battery_info_from_json(const json::Value& value) {
  static constexpr json::RecordShape kShape{"struct PsBatteryRaw", kInfoKeys, kInfoKeys.size()};
  auto fields = json::read_record(value, kShape);
  if (!fields) return std::unexpected(fields.error());
  BatteryInfo info;
  json::FieldReads reads(*fields);
  reads.read(0, info.present, read_present)
      .read(1, info.charge_percent, json::read_optional_f64)
      .read(2, info.health_percent, json::read_optional_f64)
      .read(3, info.cycle_count, read_optional_u64)
      .read(4, info.design_capacity_mwh, read_optional_u64)
      .read(5, info.full_charge_capacity_mwh, read_optional_u64)
      .read(6, info.status, read_status)
      .read(7, info.estimated_hours_remaining, json::read_optional_f64);
  if (!reads.ok()) return std::unexpected(reads.error());
  return info;
}

BatteryInfo battery_info_from_output(std::string_view output) {
  const auto trimmed = text::trim_unicode_whitespace(output);
  if (trimmed.empty()) return {};
  const auto value = json::parse(trimmed);
  if (!value) return {};
  auto info = battery_info_from_json(*value);
  return info ? *info : BatteryInfo{};
}

json::Ordered battery_info_to_json(const BatteryInfo& info) {
  json::Ordered out = json::Ordered::object();
  out["present"] = info.present;
  out["charge_percent"] = json::number(info.charge_percent);
  out["health_percent"] = json::number(info.health_percent);
  out["cycle_count"] = optional_whole(info.cycle_count);
  out["design_capacity_mwh"] = optional_whole(info.design_capacity_mwh);
  out["full_charge_capacity_mwh"] = optional_whole(info.full_charge_capacity_mwh);
  out["status"] = json::optional_string(info.status);
  out["estimated_hours_remaining"] = json::number(info.estimated_hours_remaining);
  return out;
}

std::expected<BatteryInfo, std::string> read_battery_info() {
  const auto output = platform::run_powershell_query(kBatteryScript);
  if (!output) return std::unexpected(output.error());
  return battery_info_from_output(*output);
}

std::optional<std::uint64_t> parse_mwh_value(std::string_view text, std::string_view label) {
  const auto at = text.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  const auto after = text.substr(at + label.size());
  const auto unit = after.find("mWh");
  if (unit == std::string_view::npos) return std::nullopt;
  const auto between = after.substr(0, unit);
  const auto tag_end = between.rfind('>');
  if (tag_end == std::string_view::npos) return std::nullopt;
  std::string cell(text::trim_unicode_whitespace(between.substr(tag_end + 1)));
  cell = without(without(without(std::move(cell), ','), '.'), ' ');
  return parse_whole(cell);
}

std::optional<std::uint64_t> parse_td_number(std::string_view text, std::string_view label) {
  const auto at = text.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  const auto after = text.substr(at + label.size());
  const auto open = after.find("<td>");
  if (open == std::string_view::npos) return std::nullopt;
  const auto cell_start = after.substr(open + 4);
  const auto close = cell_start.find("</td>");
  if (close == std::string_view::npos) return std::nullopt;
  const std::string cell(text::trim_unicode_whitespace(cell_start.substr(0, close)));
  return parse_whole(without(cell, ','));
}

std::optional<std::string> report_status_text(std::uint64_t code) {
  const auto text = metrics::battery_flow_text(metrics::battery_flow(code));
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::string info_status_text(std::optional<std::uint64_t> code) {
  return std::string(metrics::battery_flow_text(metrics::battery_flow(code)).value_or("Unknown"));
}

void run_battery_report(const std::filesystem::path& path, bool with_duration) {
  std::vector<std::string> args{"/batteryreport", "/output", platform::utf8_from_path(path)};
  if (with_duration) {
    args.emplace_back("/duration");
    args.emplace_back("1");
  }
  (void)platform::run_windows_tool("powercfg", args);
}

BatteryReport battery_report_from_html(std::string_view html) {
  BatteryReport report;
  const auto design = parse_mwh_value(html, "DESIGN CAPACITY");
  const auto full = parse_mwh_value(html, "FULL CHARGE CAPACITY");
  if (!design && !full) return report;
  report.present = true;
  report.design_capacity_mwh = design;
  report.full_charge_capacity_mwh = full;
  if (design && full && *design != 0) {
    report.health_percent =
        std::min(static_cast<double>(*full) / static_cast<double>(*design) * 100.0, 100.0);
  }
  report.cycle_count = parse_td_number(html, "CYCLE COUNT");
  return report;
}

BatteryReport read_battery_report() {
  std::string html;
  if (const auto folder = make_private_folder()) {
    const auto path = *folder / std::string(kReportFileName);
    run_battery_report(path, true);
    html = read_report_text(path);
    if (html.empty()) {
      run_battery_report(path, false);
      html = read_report_text(path);
    }
    std::error_code ec;
    std::filesystem::remove_all(*folder, ec);
  }
  auto report = battery_report_from_html(html);
  if (report.present) add_charge_and_status(report);
  return report;
}

json::Ordered battery_report_to_json(const BatteryReport& report) {
  json::Ordered out = json::Ordered::object();
  out["present"] = report.present;
  out["design_capacity_mwh"] = optional_whole(report.design_capacity_mwh);
  out["full_charge_capacity_mwh"] = optional_whole(report.full_charge_capacity_mwh);
  out["health_percent"] = json::number(report.health_percent);
  out["cycle_count"] = optional_whole(report.cycle_count);
  out["charge_percent"] = json::number(report.charge_percent);
  out["status"] = json::optional_string(report.status);
  return out;
}

}  // namespace tovra::device
