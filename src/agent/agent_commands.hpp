#pragma once
// The pages' commands on the agent record. Each is a short locked load-change-write (or a load)
// of the state file; the answer is a JSON value or the writer's error text.
#include <expected>
#include <string>

#include "agent/agent_scan_result.hpp"
#include "agent/agent_state.hpp"
#include "agent/notification_settings.hpp"
#include "core/json.hpp"

namespace tovra::agent {

using CommandAnswer = std::expected<json::Ordered, std::string>;

CommandAnswer get_agent_state();
// Stores the page's record, but never lowers a migration flag and keeps what only the host's own
// loops and run recording write (daily metrics, alert cooldowns, the last daily-summary date, the
// history, first and last run and the lifetime totals) as stored.
CommandAnswer save_agent_state(AgentState state);
CommandAnswer save_agent_run(const AgentScanResult& result);
CommandAnswer reset_file_filter();
// Caches the intensity for the scheduled runs; 0 clears it. A value outside 0 to 2,000 g/kWh, or
// not finite, is refused and the record left as it was.
CommandAnswer set_user_grid_intensity(double g_per_kwh);
CommandAnswer get_notification_settings();
CommandAnswer update_notification_settings(const NotificationSettings& settings);

// The `state` argument of save_agent_state: an object or an array (later keys count).
json::Result<AgentState> agent_state_from_command_arg(const json::Value& v);

}  // namespace tovra::agent
