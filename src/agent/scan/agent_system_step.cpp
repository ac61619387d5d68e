/*
 * Turns readings of memory, disks, sensors and uptime, with a battery figure, into a summary with
 * bands and one overall verdict. Reading and judging are kept apart: `read_system_readings` asks
 * the machine, `agent_system_summary_from` works on the values alone, and
 * `compute_agent_system_summary` joins the two. Battery health is obtained separately, from the
 * printed output of a PowerShell script, and is passed in. An absent temperature or battery figure
 * stays empty and does not worsen the verdict.
 */
#include "agent/scan/agent_system_step.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/text.hpp"
#include "core/text_case.hpp"
#include "metrics/figures.hpp"
#include "metrics/health_score.hpp"
#include "platform/process_runners.hpp"

namespace tovra::agent {
namespace {

// Prints full charge as a percentage of design capacity, so 45000 of 50000 gives 90, and prints
// nothing when either figure is missing. The invariant culture matters: the parser below accepts
// only a point as decimal separator, whatever the user's locale.
constexpr std::string_view kBatteryHealthScript =
    "$ErrorActionPreference = 'SilentlyContinue'\n"
    "$full = (Get-WmiObject -Namespace 'root\\WMI' -Class BatteryFullChargedCapacity | "
    "Select-Object -First 1).FullChargedCapacity\n"
    "$design = (Get-WmiObject -Namespace 'root\\WMI' -Class BatteryStaticData | "
    "Select-Object -First 1).DesignedCapacity\n"
    "if ($full -and $design -and $design -gt 0) { ([math]::Round(($full / $design) * 100, "
    "1)).ToString([System.Globalization.CultureInfo]::InvariantCulture) }\n";

constexpr double kHotProcessorC = 80.0;
constexpr double kWornBatteryPercent = 70.0;

// Matches the words anywhere in the label and in any letter case, so "Core 0" and "Package id 0"
// both count.
bool is_processor_sensor(const std::string& label) {
  const std::string lower = text::to_lower(label);
  return lower.find("cpu") != std::string::npos || lower.find("core") != std::string::npos ||
         lower.find("package") != std::string::npos;
}

}  // namespace

std::optional<double> battery_health_from_output(const std::optional<std::string>& output) {
  if (!output) return std::nullopt;
  // Console output normally ends in a line break, which the whole-text check below would reject.
  const auto trimmed = text::trim_unicode_whitespace(*output);
  if (trimmed.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value,
                                         std::chars_format::general);
  // The number must fill the whole text, so "91.5 %" is refused rather than read as 91.5.
  // `from_chars` also accepts "inf" and "nan", hence the test for a finite value.
  if (ec != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<double> read_battery_health_percent() {
  return battery_health_from_output(platform::run_powershell(kBatteryHealthScript));
}

std::optional<platform::DiskInfo> system_disk(const std::vector<platform::DiskInfo>& disks) {
  for (const auto& disk : disks)
    if (disk.mount_point.starts_with("C:") || disk.mount_point == "/") return disk;
  if (disks.empty()) return std::nullopt;
  // No disk is mounted at a system place, so the largest stands in. With `>=`, the later of two
  // equally large disks wins.
  const platform::DiskInfo* largest = &disks.front();
  for (const auto& disk : disks)
    if (disk.total_bytes >= largest->total_bytes) largest = &disk;
  return *largest;
}

// The health score's limits, on uptime rounded to whole hours (the score itself cuts them off).
HealthBand uptime_hours_band(std::uint64_t whole_hours) {
  // Both limits are inclusive: a value equal to the limit keeps the better band.
  if (whole_hours <= metrics::kHealthThresholds.uptime_healthy_max_hours)
    return HealthBand::Healthy;
  if (whole_hours <= metrics::kHealthThresholds.uptime_moderate_max_hours)
    return HealthBand::Moderate;
  return HealthBand::Critical;
}

AgentSystemSummary agent_system_summary_from(const SystemReadings& readings,
                                             std::optional<double> battery_health_percent) {
  AgentSystemSummary s;
  s.ram_used_percent =
      metrics::used_percent(readings.memory_total_bytes, readings.memory_available_bytes);
  const auto disk = system_disk(readings.disks);
  // With no disk at all the use reads as 0 percent.
  s.disk_used_percent = disk ? metrics::used_percent(disk->total_bytes, disk->free_bytes) : 0.0;
  for (const auto& component : readings.components) {
    // A NaN must not get in: `std::max` would keep it once it came first, since every comparison
    // with it is false.
    if (!is_processor_sensor(component.label) || !std::isfinite(component.temperature_c)) continue;
    const double c = component.temperature_c;
    // The hottest matching sensor counts, not the last or the average.
    s.cpu_temp_c = s.cpu_temp_c ? std::max(*s.cpu_temp_c, c) : c;
  }
  s.battery_health_percent = battery_health_percent;
  s.uptime_hours = static_cast<double>(readings.uptime_seconds) / 3600.0;
  // Only the band uses the rounded figure: 23.5 hours count as 24 and 23.4 as 23, while
  // `uptime_hours` keeps its fraction.
  const auto whole_hours = static_cast<std::uint64_t>(std::round(s.uptime_hours));

  s.ram_band = metrics::ram_band(s.ram_used_percent);
  s.disk_band = metrics::disk_band(s.disk_used_percent);
  s.uptime_band = uptime_hours_band(whole_hours);
  const auto bands = {s.ram_band, s.disk_band, s.uptime_band};
  const auto any = [&](HealthBand band) {
    return std::find(bands.begin(), bands.end(), band) != bands.end();
  };
  // The worst finding decides, so critical is tested first. Only the three bands can make it
  // critical; a hot processor or worn battery goes no further than a warning. Exactly 80 degrees
  // or 70 percent does not count yet, while 80.1 degrees with healthy bands gives "warning".
  if (any(HealthBand::Critical))
    s.overall_health = "critical";
  else if (any(HealthBand::Moderate) || (s.cpu_temp_c && *s.cpu_temp_c > kHotProcessorC) ||
           (battery_health_percent && *battery_health_percent < kWornBatteryPercent))
    s.overall_health = "warning";
  else
    s.overall_health = "good";
  return s;
}

SystemReadings read_system_readings(const platform::SystemInfoSource& source) {
  SystemReadings r;
  platform::SystemInfo info(source);
  info.refresh_memory();
  r.memory_total_bytes = info.total_memory_bytes();
  r.memory_available_bytes = info.available_memory_bytes();
  r.disks = platform::list_disks(source);
  r.components = platform::list_components(source);
  // An uptime that cannot be read becomes 0, as if the machine had just started.
  r.uptime_seconds = platform::uptime_seconds(source).value_or(0);
  return r;
}

AgentSystemSummary compute_agent_system_summary(std::optional<double> battery_health_percent,
                                                const platform::SystemInfoSource& source) {
  return agent_system_summary_from(read_system_readings(source), battery_health_percent);
}

// Only the verdict is set, and "unknown" is none of the three that a computed summary can carry,
// so a failed step can be told from a real one.
AgentSystemSummary fallback_agent_system_summary() {
  AgentSystemSummary s;
  s.overall_health = "unknown";
  return s;
}

}  // namespace tovra::agent
