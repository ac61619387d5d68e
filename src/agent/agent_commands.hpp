#pragma once
// The pages' commands on the agent record. Each is a short locked load-change-write (or a load)
// of the state file; the answer is a JSON value or the writer's error text.
#include <expected>
#include <string>

#include "agent/agent_scan_result.hpp"
#include "core/json.hpp"
#include "record/agent_state.hpp"
#include "record/notification_settings.hpp"

namespace tovra::agent {

using CommandAnswer = std::expected<json::Ordered, std::string>;

CommandAnswer get_agent_state();
// Stores the fields of the page's record that the page owns: the schedule, the four trust choices
// and the file filter. Every other field (runs and totals, grid intensity, notification
// settings, migration flags, daily metrics, cooldowns, the last daily-summary date) keeps its
// stored value, so a change another command made after the page read the record is not lost.
CommandAnswer save_agent_state(record::AgentState state);
CommandAnswer save_agent_run(const AgentScanResult& result);
CommandAnswer reset_file_filter();
// Caches the intensity for the scheduled runs; 0 clears it. A value outside 0 to 2,000 g/kWh, or
// not finite, is refused and the record left as it was.
CommandAnswer set_user_grid_intensity(double g_per_kwh);
CommandAnswer get_notification_settings();
// Changes the members that `settings` gives (sections, or flat keys where their section is
// absent); the others keep their stored values. A daily-summary time or quiet-hours bound that
// is no "HH:MM" time of day is refused: "Failed to update notification settings: <member>
// "<text>" is not a time of day (HH:MM)", and the record is left as it was.
CommandAnswer update_notification_settings(const json::Value& settings);

// The `state` argument of save_agent_state: an object or an array (later keys count).
json::Result<record::AgentState> agent_state_from_command_arg(const json::Value& v);

}  // namespace tovra::agent
