#pragma once
// The agent's summary of the machine: memory and system-disk use, the hottest processor sensor,
// the battery's health and the time since start-up, each with its band, and one overall rating.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/agent_scan_result.hpp"
#include "platform/system_info.hpp"

namespace tovra::agent {

// The battery-health script's output as a percentage: none for no output or anything that is not
// one decimal number (a decimal comma included).
std::optional<double> battery_health_from_output(const std::optional<std::string>& output);
// Runs the script through PowerShell. Blocking.
std::optional<double> read_battery_health_percent();

// What the summary is computed from.
struct SystemReadings {
  std::uint64_t memory_total_bytes = 0;
  std::uint64_t memory_available_bytes = 0;
  std::vector<platform::DiskInfo> disks;
  std::vector<platform::ComponentTemperature> components;
  std::uint64_t uptime_seconds = 0;
};

// The system disk: the first mounted at "C:..." or "/", else the only one, else the largest (the
// last of equals). None without disks.
std::optional<platform::DiskInfo> system_disk(const std::vector<platform::DiskInfo>& disks);

// Band of the uptime in whole hours, rounded half away from zero: 72 h healthy, 73 moderate,
// 121 critical.
HealthBand uptime_hours_band(std::uint64_t whole_hours);

AgentSystemSummary agent_system_summary_from(const SystemReadings& readings,
                                             std::optional<double> battery_health_percent);

// Reads memory, disks, temperatures and uptime from `source` (the live system by default).
// Blocking.
SystemReadings read_system_readings(const platform::SystemInfoSource& source = {});
AgentSystemSummary compute_agent_system_summary(std::optional<double> battery_health_percent,
                                                const platform::SystemInfoSource& source = {});

// The summary used when computing it failed: every figure 0, "unknown", all bands healthy.
AgentSystemSummary fallback_agent_system_summary();

}  // namespace tovra::agent
