#include "record/agent_run_history_entry.hpp"

#include <array>

namespace tovra::record {
namespace {

constexpr std::array<std::string_view, 5> kKeys = {"scanned_at", "total_co2_savings_g",
                                                   "total_energy_savings_kwh", "total_size_bytes",
                                                   "candidate_count"};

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

json::Result<AgentRunHistoryEntry> agent_run_history_entry_from_json(const json::Value& v,
                                                                     json::Duplicates duplicates) {
  // The array form must hold all five elements.
  const json::RecordShape shape{"struct AgentRunHistoryEntry", kKeys, kKeys.size(), duplicates};
  auto fields = json::read_record(v, shape);
  if (!fields) return std::unexpected(fields.error());
  AgentRunHistoryEntry out;
  json::FieldReads reads(*fields);
  reads.require(0).require(1).require(3).require(4);
  reads.read(0, out.scanned_at, json::read_string)
      .read(1, out.total_co2_savings_g, json::read_f64)
      .read(2, out.total_energy_savings_kwh, json::read_f64)
      .read(3, out.total_size_bytes, json::read_u64)
      .read(4, out.candidate_count, json::read_u64);
  if (!reads.ok()) return std::unexpected(reads.error());
  return out;
}

}  // namespace tovra::record
