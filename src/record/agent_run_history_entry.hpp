#pragma once
// One recorded agent run, as the agent record keeps it in its history.
#include <cstdint>
#include <string>

#include "core/json.hpp"

namespace tovra::record {

struct AgentRunHistoryEntry {
  std::string scanned_at;  // the scan's own RFC 3339 stamp, never parsed here
  double total_co2_savings_g = 0.0;
  double total_energy_savings_kwh = 0.0;
  std::uint64_t total_size_bytes = 0;
  std::uint64_t candidate_count = 0;
  bool operator==(const AgentRunHistoryEntry&) const = default;
};

json::Ordered agent_run_history_entry_to_json(const AgentRunHistoryEntry& entry);
json::Result<AgentRunHistoryEntry> agent_run_history_entry_from_json(
    const json::Value& v, json::Duplicates duplicates = json::Duplicates::Reject);

}  // namespace tovra::record
