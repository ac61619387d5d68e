#include "device/device_health.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/saturating.hpp"
#include "core/text.hpp"
#include "metrics/daily_totals.hpp"
#include "platform/process_runners.hpp"
#include "record/agent_state_store.hpp"

namespace tovra::device {

std::atomic<bool> thermal_throttling_active{false};

namespace {

constexpr float kFrequencyLimit = 95.0f;
constexpr float kLoadLimit = 70.0f;
constexpr double kOnTimeStepHours = 1.0 / 60.0;

constexpr float kDaysPerYear = 365.25f;
constexpr float kSecondsPerDay = 86400.0f;
constexpr float kDiskHoursPerDay = 6.0f;
constexpr std::uint64_t kWearCap = 100;

// The counter through its performance class: a counter path is in the display language. The
// number is printed the same in every culture.
constexpr std::string_view kFrequencyScript =
    "$p = Get-CimInstance -ClassName Win32_PerfFormattedData_Counters_ProcessorInformation "
    "-Filter \"Name='_Total'\" -ErrorAction SilentlyContinue | Select-Object -First 1\n"
    "if ($p) { ([double]$p.PercentofMaximumFrequency).ToString("
    "[System.Globalization.CultureInfo]::InvariantCulture) }";

// The disk that holds drive C and its reliability counter. HealthStatus arrives as a number from
// some PowerShell versions; it is printed by name either way.
constexpr std::string_view kDiskHealthScript = R"ps($ErrorActionPreference = 'SilentlyContinue'
$partition = Get-Partition -DriveLetter C | Select-Object -First 1
if (-not $partition) { return }
$disk = $partition | Get-Disk
if (-not $disk) { return }
$physical = Get-PhysicalDisk | Where-Object { [string]$_.DeviceId -eq [string]$disk.Number } | Select-Object -First 1
if (-not $physical) { return }
$counter = $physical | Get-StorageReliabilityCounter
$health = $physical.HealthStatus
if ($health -is [ValueType] -and -not ($health -is [Enum])) {
  $health = switch ([int]$health) { 0 { 'Healthy' } 1 { 'Warning' } 2 { 'Unhealthy' } default { 'Unknown' } }
} elseif ($null -ne $health) { $health = [string]$health }
[pscustomobject]@{ Health = $health; Wear = $counter.Wear; PowerOnHours = $counter.PowerOnHours } | ConvertTo-Json -Compress)ps";

// Gregorian whatever the user's calendar.
constexpr std::string_view kBiosDateScript =
    "(Get-CimInstance Win32_BIOS).ReleaseDate.ToString('yyyy-MM-dd', "
    "[System.Globalization.CultureInfo]::InvariantCulture)";
constexpr std::string_view kInstallDateScript =
    "(Get-ItemProperty -Path 'HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion' "
    "-ErrorAction SilentlyContinue).InstallDate";

std::optional<std::uint64_t> whole_number(const json::Value* value) {
  if (value == nullptr) return std::nullopt;
  const auto n = json::read_u64(*value);
  if (!n) return std::nullopt;
  return *n;
}

std::optional<SsdSmartStatus> status_from(const json::Value* value) {
  if (value == nullptr || value->kind() != json::Value::Kind::String) return std::nullopt;
  const auto& text = value->as_string();
  if (text == "Healthy") return SsdSmartStatus::healthy;
  if (text == "Warning") return SsdSmartStatus::warning;
  if (text == "Unhealthy") return SsdSmartStatus::critical;
  return SsdSmartStatus::unknown;
}

// A signed decimal integer with an optional sign and nothing else.
std::optional<std::int64_t> parse_signed(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view frequency_counter_script() {
  return kFrequencyScript;
}

bool is_throttled(std::optional<float> frequency_percent, float cpu_percent) {
  return frequency_percent && *frequency_percent < kFrequencyLimit && cpu_percent > kLoadLimit;
}

void sample_device_health(float cpu_percent) {
  // One key for both maps, even when midnight passes during the tick.
  const std::string today = core::clock().local_date();
  const auto output = platform::run_powershell(kFrequencyScript);
  const auto reading = output ? text::parse_decimal_float(*output) : std::nullopt;
  const bool throttled = is_throttled(reading, cpu_percent);
  thermal_throttling_active.store(throttled, std::memory_order_relaxed);

  const auto written =
      record::AgentStateStore::instance().defer([today, throttled](record::AgentState& state) {
        auto& metrics = state.daily_metrics;
        metrics.uptime_hours[today] += kOnTimeStepHours;
        if (throttled) {
          auto& minutes = metrics.throttling_minutes[today];
          minutes = core::saturating_add(minutes, std::uint32_t{1});
        }
        record::prune_daily_metrics(metrics);
      });
  if (!written) log::tagged("device-health", "sampler persist failed: " + written.error());
}

std::string_view ssd_smart_status_name(SsdSmartStatus status) {
  switch (status) {
    case SsdSmartStatus::healthy:
      return "healthy";
    case SsdSmartStatus::warning:
      return "warning";
    case SsdSmartStatus::critical:
      return "critical";
    case SsdSmartStatus::unknown:
      break;
  }
  return "unknown";
}

DiskHealth disk_health_from_output(const std::optional<std::string>& output) {
  if (!output) return {};
  const auto value = json::parse(*output);
  if (!value || value->kind() != json::Value::Kind::Object) return {};
  DiskHealth health;
  health.status = status_from(value->find("Health"));
  if (const auto wear = whole_number(value->find("Wear")))
    health.wear_percent = static_cast<std::uint8_t>(std::min(*wear, kWearCap));
  health.power_on_hours = whole_number(value->find("PowerOnHours"));
  return health;
}

DiskHealth read_disk_health() {
  return disk_health_from_output(platform::run_powershell(kDiskHealthScript));
}

std::string_view age_signal_source_name(AgeSignalSource source) {
  switch (source) {
    case AgeSignalSource::bios:
      return "bios";
    case AgeSignalSource::windows_install:
      return "windows_install";
    case AgeSignalSource::ssd_usage:
      break;
  }
  return "ssd_usage";
}

std::optional<float> bios_age_years(const std::optional<std::string>& release_date,
                                    const std::chrono::year_month_day& today) {
  if (!release_date) return std::nullopt;
  const auto released = core::parse_date(*release_date);
  if (!released) return std::nullopt;
  const auto days = (std::chrono::sys_days{today} - std::chrono::sys_days{*released}).count();
  return static_cast<float>(days > 0 ? days : 0) / kDaysPerYear;
}

std::optional<float> install_age_years(const std::optional<std::string>& install_date,
                                       std::int64_t now_unix) {
  if (!install_date) return std::nullopt;
  const auto installed = parse_signed(*install_date);
  if (!installed) return std::nullopt;
  const std::int64_t elapsed = core::saturating_sub(now_unix, *installed);
  if (elapsed <= 0) return std::nullopt;
  return static_cast<float>(elapsed) / kSecondsPerDay / kDaysPerYear;
}

std::optional<float> disk_use_age_years(std::optional<std::uint64_t> power_on_hours) {
  if (!power_on_hours || *power_on_hours == 0) return std::nullopt;
  return static_cast<float>(*power_on_hours) / kDiskHoursPerDay / kDaysPerYear;
}

std::optional<AgeEstimate> choose_age(std::optional<float> bios, std::optional<float> install,
                                      std::optional<float> disk) {
  std::optional<AgeEstimate> chosen;
  if (bios) chosen = AgeEstimate{*bios, AgeSignalSource::bios};
  // A later source wins only when it is strictly older.
  if (install && !(chosen && chosen->years >= *install))
    chosen = AgeEstimate{*install, AgeSignalSource::windows_install};
  if (disk && !(chosen && chosen->years >= *disk))
    chosen = AgeEstimate{*disk, AgeSignalSource::ssd_usage};
  return chosen;
}

std::optional<AgeEstimate> estimate_device_age(std::optional<std::uint64_t> power_on_hours) {
  const auto& clock = core::clock();
  const auto bios =
      bios_age_years(platform::run_powershell(kBiosDateScript), clock.local_now().date());
  const auto install =
      install_age_years(platform::run_powershell(kInstallDateScript), clock.unix_seconds());
  return choose_age(bios, install, disk_use_age_years(power_on_hours));
}

DeviceHealth device_health_from(const record::AgentState& state, const DiskHealth& disk,
                                const std::optional<AgeEstimate>& age, bool throttling) {
  DeviceHealth health;
  health.age = age;
  health.thermal_throttling_active = throttling;
  for (const auto& [date, minutes] : state.daily_metrics.throttling_minutes) {
    health.thermal_throttling_minutes_30d =
        core::saturating_add(health.thermal_throttling_minutes_30d, minutes);
  }
  const double hours = metrics::sum_of_entries(state.daily_metrics.uptime_hours);
  const auto entries = state.daily_metrics.uptime_hours.size();
  health.uptime_hours_30d_avg =
      static_cast<float>(hours / static_cast<double>(entries > 0 ? entries : 1));
  health.disk = disk;
  return health;
}

json::Ordered device_health_to_json(const DeviceHealth& health) {
  json::Ordered out = json::Ordered::object();
  out["age_years"] = health.age ? json::number(health.age->years) : json::Ordered(nullptr);
  out["age_signal_source"] =
      health.age ? json::Ordered(std::string(age_signal_source_name(health.age->source)))
                 : json::Ordered(nullptr);
  out["thermal_throttling_active"] = health.thermal_throttling_active;
  out["thermal_throttling_minutes_30d"] = health.thermal_throttling_minutes_30d;
  out["uptime_hours_30d_avg"] = json::number(health.uptime_hours_30d_avg);
  out["ssd_smart_status"] =
      health.disk.status ? json::Ordered(std::string(ssd_smart_status_name(*health.disk.status)))
                         : json::Ordered(nullptr);
  out["ssd_wear_percent"] =
      health.disk.wear_percent ? json::Ordered(*health.disk.wear_percent) : json::Ordered(nullptr);
  out["ssd_power_on_hours"] = health.disk.power_on_hours
                                  ? json::Ordered(*health.disk.power_on_hours)
                                  : json::Ordered(nullptr);
  return out;
}

}  // namespace tovra::device
