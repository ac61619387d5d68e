#pragma once
// Static facts about the machine for the pages: five CIM queries joined into one JSON text, and
// the temperature sensors as a JSON array.
#include <expected>
#include <string>

#include "core/json.hpp"
#include "platform/system_info.hpp"

namespace tovra::metrics {

// {"cpu":...,"memory":...,"disks":...,"uptime":...,"os":...}: each value is one query's output as
// PowerShell printed it, or null when the query gave no JSON. Fails with "Failed to get CPU info: "
// (memory info, disk info, uptime, OS info) and the system's message when PowerShell cannot be
// started; the later queries are then not run. Blocking.
std::expected<std::string, std::string> read_system_info();

// {label, max_c, temperature_c} of one sensor.
json::Ordered component_temperatures_to_json(const platform::ComponentTemperature& component);
// The sensors as a compact JSON array, "[]" when there are none. Blocking.
std::expected<std::string, std::string> read_component_temperatures(
    const platform::SystemInfoSource& source = {});

}  // namespace tovra::metrics
