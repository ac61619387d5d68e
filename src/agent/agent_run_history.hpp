#pragma once
// Recording a finished agent run: a history entry (the newest five kept), the first- and last-run
// times and the lifetime totals.
#include <expected>
#include <string>

#include "agent/agent_scan_result.hpp"
#include "agent/agent_state.hpp"

namespace tovra::agent {

// The history entry that stands for `result`.
AgentRunHistoryEntry history_entry_of(const AgentScanResult& result);

// Loads the record, adds the run and writes it back in one locked step; answers the record as
// written or the writer's error text. The lifetime totals grow only by the findings no earlier
// run counted.
std::expected<AgentState, std::string> record_agent_run(const AgentScanResult& result);

}  // namespace tovra::agent
