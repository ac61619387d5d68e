#pragma once
// The result of one agent scan: file, startup and process findings, the machine's state and the
// totals. Answered to the pages, sent with "tovra:agentRunComplete" and read back from
// `save_agent_run`; never stored whole.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "metrics/health_score.hpp"

namespace tovra::agent {

using metrics::HealthBand;

struct AgentFileCandidate {
  std::string name;
  std::string path;
  std::string reason;
  std::uint64_t size_bytes = 0;
  double co2_savings_g = 0.0;
  std::string recommended_action;
  std::optional<std::int64_t> last_modified;  // Unix seconds
  bool operator==(const AgentFileCandidate&) const = default;
};

struct AgentStartupCandidate {
  std::string name;
  std::string raw_name;  // the value's name under the Run key
  std::string exe;
  std::string reason;
  std::optional<std::uint64_t> last_used_days_ago;  // none: no usage record
  double co2_savings_g = 0.0;
  std::string recommended_action;
  bool operator==(const AgentStartupCandidate&) const = default;
};

struct AgentProcessCandidate {
  std::string name;
  std::string raw_name;  // image name with its extension
  std::uint32_t pid = 0;
  std::string reason;
  double watts = 0.0;
  float cpu_percent = 0.0f;
  std::uint64_t ram_mb = 0;  // whole MiB, rounded down
  double co2_savings_g = 0.0;
  std::string recommended_action;
  bool operator==(const AgentProcessCandidate&) const = default;
};

struct AgentSystemSummary {
  std::optional<double> cpu_temp_c;
  double ram_used_percent = 0.0;
  double disk_used_percent = 0.0;
  std::optional<double> battery_health_percent;
  double uptime_hours = 0.0;
  std::string overall_health;  // "good", "warning", "critical" ("unknown" in the fallback)
  HealthBand ram_band = HealthBand::Healthy;
  HealthBand disk_band = HealthBand::Healthy;
  HealthBand uptime_band = HealthBand::Healthy;
  bool operator==(const AgentSystemSummary&) const = default;
};

struct AgentScanResult {
  std::vector<AgentFileCandidate> files;
  std::vector<AgentStartupCandidate> startup;
  std::vector<AgentProcessCandidate> processes;
  AgentSystemSummary system;
  double total_co2_savings_g = 0.0;
  double total_energy_savings_kwh = 0.0;
  std::uint64_t total_size_bytes = 0;
  std::string scanned_at;  // RFC 3339, UTC
  bool operator==(const AgentScanResult&) const = default;
};

// The energy acting on one finding saves, kWh, as the scan's energy total counts it: 0.0018 kWh a
// GiB for a file, 0.027 kWh for a startup entry, eight hours of a process's watts.
double finding_energy_kwh(const AgentFileCandidate& c);
double finding_energy_kwh(const AgentStartupCandidate& c);
double finding_energy_kwh(const AgentProcessCandidate& c);

// Writers emit every field in order, an absent value or a non-finite number as null.
json::Ordered agent_file_candidate_to_json(const AgentFileCandidate& c);
json::Ordered agent_startup_candidate_to_json(const AgentStartupCandidate& c);
json::Ordered agent_process_candidate_to_json(const AgentProcessCandidate& c);
json::Ordered agent_system_summary_to_json(const AgentSystemSummary& s);
json::Ordered agent_scan_result_to_json(const AgentScanResult& r);
// Compact text, for answers and events.
std::string serialize_agent_scan_result(const AgentScanResult& r);

// Readers take an object or a full-length array in field order; every field but the optional
// numbers is required, and a key given twice is refused unless `duplicates` says otherwise.
json::Result<AgentFileCandidate> agent_file_candidate_from_json(
    const json::Value& v, json::Duplicates duplicates = json::Duplicates::Reject);
json::Result<AgentStartupCandidate> agent_startup_candidate_from_json(
    const json::Value& v, json::Duplicates duplicates = json::Duplicates::Reject);
json::Result<AgentProcessCandidate> agent_process_candidate_from_json(
    const json::Value& v, json::Duplicates duplicates = json::Duplicates::Reject);
json::Result<AgentSystemSummary> agent_system_summary_from_json(
    const json::Value& v, json::Duplicates duplicates = json::Duplicates::Reject);
json::Result<AgentScanResult> agent_scan_result_from_json(
    const json::Value& v, json::Duplicates duplicates = json::Duplicates::Reject);
// The `result` argument of `save_agent_run`.
json::Result<AgentScanResult> deserialize_agent_scan_result(const json::Value& v);

// Largest first; equal sizes keep their order.
void sort_agent_file_candidates_by_size(std::vector<AgentFileCandidate>& files);

}  // namespace tovra::agent
