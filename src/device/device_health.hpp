#pragma once
// Long-term hardware indicators: the once-a-minute tick that tells whether the processor is being
// throttled and books the program's on-time, and the report of machine age, throttling, average
// uptime and the system disk's health.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "record/agent_state.hpp"

namespace tovra::device {

// Whether the last tick found the processor throttled; false until the first tick.
extern std::atomic<bool> thermal_throttling_active;

// The counter script the tick runs.
std::string_view frequency_counter_script();
// Throttled: a reading below 95 % of the maximum frequency under a load above 70 %.
bool is_throttled(std::optional<float> frequency_percent, float cpu_percent);
// One tick: reads the frequency counter, sets the flag, then adds one minute of on-time (and one
// throttled minute when throttled) to today's daily metrics in one locked update of the agent
// record. A failed write is logged as "[device-health] sampler persist failed: <error>".
void sample_device_health(float cpu_percent);

enum class SsdSmartStatus { healthy, warning, critical, unknown };
std::string_view ssd_smart_status_name(SsdSmartStatus status);

struct DiskHealth {
  std::optional<SsdSmartStatus> status;
  std::optional<std::uint8_t> wear_percent;
  std::optional<std::uint64_t> power_on_hours;
  bool operator==(const DiskHealth&) const = default;
};

// The disk-health script's output read into the triple; anything unreadable is absent.
DiskHealth disk_health_from_output(const std::optional<std::string>& output);
// Runs the disk-health script for the disk that holds drive C. Never fails.
DiskHealth read_disk_health();

enum class AgeSignalSource { bios, windows_install, ssd_usage };
std::string_view age_signal_source_name(AgeSignalSource source);

struct AgeEstimate {
  float years = 0;
  AgeSignalSource source = AgeSignalSource::bios;
  bool operator==(const AgeEstimate&) const = default;
};

// The three estimates, each absent when its signal is; the largest wins, ties to the earlier.
std::optional<float> bios_age_years(const std::optional<std::string>& release_date,
                                    const std::chrono::year_month_day& today);
std::optional<float> install_age_years(const std::optional<std::string>& install_date,
                                       std::int64_t now_unix);
std::optional<float> disk_use_age_years(std::optional<std::uint64_t> power_on_hours);
std::optional<AgeEstimate> choose_age(std::optional<float> bios, std::optional<float> install,
                                      std::optional<float> disk);
// Asks the BIOS and the registry, and adds the disk's hours. Never fails.
std::optional<AgeEstimate> estimate_device_age(std::optional<std::uint64_t> power_on_hours);

struct DeviceHealth {
  std::optional<AgeEstimate> age;
  bool thermal_throttling_active = false;
  std::uint32_t thermal_throttling_minutes_30d = 0;
  float uptime_hours_30d_avg = 0;
  DiskHealth disk;
};

// The report from its parts; the two daily-metrics figures come from `state`.
DeviceHealth device_health_from(const record::AgentState& state, const DiskHealth& disk,
                                const std::optional<AgeEstimate>& age, bool throttling);
json::Ordered device_health_to_json(const DeviceHealth& health);

}  // namespace tovra::device
