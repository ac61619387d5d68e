#pragma once
// The deep energy scan: one measurement of the whole machine over one second, each component's
// estimated watts from fixed figures, and the energy, CO2 and cost those watts add up to over an
// hour, a day, a month and a year at the caller's grid intensity, with the ten processes that draw
// the most. Nothing is kept between scans and nothing is written.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "metrics/process_power_rows.hpp"
#include "platform/system_info.hpp"

namespace tovra::metrics {

// One disk before its power is estimated.
struct DiskEntry {
  std::string name;
  double size_gb = 0;  // GB of 2^30 bytes, rounded to 1 decimal
  bool is_ssd = false;
  bool operator==(const DiskEntry&) const = default;
};

struct NetworkReading {
  std::string type;  // "wifi", "ethernet" or "none"
  double watts = 0;
  bool operator==(const NetworkReading&) const = default;
};

// The battery script's output: a laptop when it printed something without "No instances".
bool laptop_from_battery_output(const std::optional<std::string>& output);

// The physical-disk script's JSON (an array, or one value standing for a list of one); text that
// is not JSON gives no disk.
std::vector<DiskEntry> physical_disks_from_output(const std::optional<std::string>& output);

// The system's own disk list, every disk counted as solid-state: the fallback when the script
// gave no disk.
std::vector<DiskEntry> disk_entries_from_system(const std::vector<platform::DiskInfo>& disks);

// 0.4 when the processes read and wrote more than 1,000,000 bytes in the measuring second, else
// 0.1.
double disk_activity_share(std::uint64_t bytes_read_and_written);

// One row per disk: idle and active watts mixed by the activity share, to 2 decimals.
SortedJson disk_power_rows_to_json(const std::vector<DiskEntry>& disks, double activity_share);

// The brightness script's output when it is exactly one finite number.
std::optional<double> brightness_from_output(const std::optional<std::string>& output);
// 15 W at full brightness, proportional; without a reading 10 W on a laptop, else 25 W.
double display_watts(const std::optional<double>& brightness_percent, bool laptop);

// The adapter script's output: the first wireless adapter gives Wi-Fi, any other adapter wired.
NetworkReading network_from_adapters_output(const std::optional<std::string>& output);

double fan_watts(bool laptop, float usage_percent);

// The "totals" object for a total power in watts at a grid intensity in g CO2 per kWh.
SortedJson energy_totals_to_json(double total_watts, double carbon_intensity);

// Where a scan reads the machine and how it waits for the measuring second. The product scans the
// live system and really waits; tests give a fixture tree and a sleeper of their own.
struct DeepScanMachine {
  platform::SystemInfoSource source;
  core::Sleeper* sleeper = nullptr;  // a real sleep when absent
};

// Body of `run_deep_energy_scan`: the scan's compact JSON text, every object's keys in byte
// order; an error only when the text cannot be written. Blocking: at least one second.
std::expected<std::string, std::string> deep_energy_scan(double carbon_intensity,
                                                         const DeepScanMachine& machine = {});

}  // namespace tovra::metrics
