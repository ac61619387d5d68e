#pragma once
// Recording a finished agent run: a history entry (the newest five kept), the first- and last-run
// times and the lifetime totals.
#include <expected>
#include <string>

#include "agent/agent_scan_result.hpp"
#include "record/agent_state.hpp"

namespace tovra::agent {

// The history entry that stands for `result`.
record::AgentRunHistoryEntry history_entry_of(const AgentScanResult& result);

// A run's CO2 (g) or energy (kWh) total the lifetime sums can take: finite, from 0 to 1e15, so
// that no number of runs makes a sum overflow.
bool plausible_run_saving(double value);

// Loads the record, adds the run and writes it back in one locked step; answers the record as
// written, "Failed to record run: <total> must be a number from 0 to 1e15" for an implausible
// total (nothing is written), or the writer's error text. The lifetime totals grow only by the
// findings no earlier run counted.
std::expected<record::AgentState, std::string> record_agent_run(const AgentScanResult& result);

}  // namespace tovra::agent
