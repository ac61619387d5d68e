/*
 * Converts one history entry to and from JSON; the agent state code calls both directions for each
 * element of its history list.
 */
#include "record/agent_run_history_entry.hpp"

#include <array>

namespace tovra::record {
namespace {

using E = AgentRunHistoryEntry;
constexpr auto kRequired = json::Presence::Required;
// Position matters as well as name, since the array form is read in this order. The energy total
// alone is not required: an object without it keeps the member's 0.0.
const auto kFields = std::array{
    json::field("scanned_at", &E::scanned_at, json::read_string, kRequired),
    json::field("total_co2_savings_g", &E::total_co2_savings_g, json::read_f64, kRequired),
    json::field("total_energy_savings_kwh", &E::total_energy_savings_kwh, json::read_f64),
    json::field("total_size_bytes", &E::total_size_bytes, json::read_u64, kRequired),
    json::field("candidate_count", &E::candidate_count, json::read_u64, kRequired),
};

}  // namespace

json::Ordered agent_run_history_entry_to_json(const AgentRunHistoryEntry& entry) {
  json::Ordered out = json::Ordered::object();
  out["scanned_at"] = entry.scanned_at;
  out["total_co2_savings_g"] = json::number(entry.total_co2_savings_g);
  out["total_energy_savings_kwh"] = json::number(entry.total_energy_savings_kwh);
  out["total_size_bytes"] = entry.total_size_bytes;
  out["candidate_count"] = entry.candidate_count;
  return out;
}

// A repeated key is judged by `duplicates`, which the agent state reader passes down so that
// nested entries follow the same policy as the record around them.
json::Result<AgentRunHistoryEntry> agent_run_history_entry_from_json(const json::Value& v,
                                                                     json::Duplicates duplicates) {
  // The array form must hold all five elements.
  return json::read_fields(v, "struct AgentRunHistoryEntry", kFields, kFields.size(), duplicates);
}

}  // namespace tovra::record
