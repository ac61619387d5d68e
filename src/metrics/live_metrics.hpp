#pragma once
// A one-shot snapshot of the machine for the pages: processor load as a whole and per logical
// processor over 500 ms, memory, every disk, the byte counters of every network interface, the
// time since start-up and the battery, as compact JSON with its keys in byte order at every level.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "platform/system_info.hpp"

namespace tovra::metrics {

struct BatteryStatus {
  std::uint64_t charge_percent = 0;
  bool is_charging = false;
  std::optional<std::uint64_t> minutes_remaining;
  bool operator==(const BatteryStatus&) const = default;
};

// The battery from the output of the Win32_Battery query: the first battery when it lists several;
// absent when there is no output, it is not JSON or it holds no battery object. A property that is
// null, missing or not a non-negative integer counts as absent.
std::optional<BatteryStatus> battery_from_query_output(const std::optional<std::string>& output);
// Runs the query through PowerShell. Blocking.
std::optional<BatteryStatus> read_battery_status();
json::Ordered battery_to_json(const std::optional<BatteryStatus>& battery);

// {name, usage} of each logical processor, in order; usage in single precision, one decimal.
json::Ordered per_core_usage_to_json(const std::vector<platform::LogicalProcessor>& cpus);
json::Ordered disks_to_json(const std::vector<platform::DiskInfo>& disks);
json::Ordered network_interfaces_to_json(const platform::NetworkInterface& interface);
json::Ordered map_network_interface_json(const std::vector<platform::NetworkInterface>& list);

// The document's text. Processor use is measured between two refreshes `window` apart (slept
// through `sleeper`). Blocking; the live machine and 500 ms by default.
std::expected<std::string, std::string> sample_live_system_metrics(
    const platform::SystemInfoSource& source, core::Sleeper& sleeper,
    std::chrono::milliseconds window);
std::expected<std::string, std::string> sample_live_system_metrics();

}  // namespace tovra::metrics
