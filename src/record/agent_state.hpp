#pragma once
// The agent's one persisted record: schedule, trust choices, run history and lifetime savings,
// file filter, grid intensity, notification settings, alert cooldowns and daily metrics.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "record/agent_run_history_entry.hpp"
#include "record/daily_metrics.hpp"
#include "record/file_filter.hpp"
#include "record/notification_settings.hpp"
#include "record/smart_alert_cooldowns.hpp"

namespace tovra::record {

struct AgentState {
  std::optional<std::string> last_run;
  std::string schedule = "manual";
  std::string trust_files = "ask";
  std::string trust_startup = "ask";
  std::string trust_processes = "ask";
  std::string trust_system = "ask";
  std::vector<AgentRunHistoryEntry> history;
  double lifetime_co2_savings_g = 0.0;
  double lifetime_energy_savings_kwh = 0.0;
  std::uint64_t lifetime_runs = 0;
  FileFilter file_filter;
  std::optional<double> user_grid_intensity_g_per_kwh;
  bool stats_reset_v1 = false;
  NotificationSettings notification_settings;
  SmartAlertCooldowns smart_alert_cooldowns;
  bool notification_defaults_v1 = false;
  bool notification_defaults_v2 = false;
  bool notification_defaults_v3 = false;
  std::optional<std::string> last_daily_summary_date;
  DailyMetrics daily_metrics;
  // The `scanned_at` of the first recorded run; none when unknown (records from before it was
  // kept, or whose earlier runs are no longer in the history).
  std::optional<std::string> first_run;
  // Digests of the findings already added to the lifetime totals, oldest first, so that a file,
  // startup entry or process found again by a later run is not counted anew.
  std::vector<std::string> counted_findings;
  bool operator==(const AgentState&) const = default;
};

// How many runs the history keeps.
inline constexpr std::size_t kAgentHistoryLimit = 5;

// Grid intensities beyond this many grams of CO2 per kWh are no real grid's (coal alone is about
// 1,000) and would make savings absurd or infinite.
inline constexpr double kMaxGridIntensityGPerKwh = 2000.0;

// A finite intensity from 0 to kMaxGridIntensityGPerKwh.
bool plausible_grid_intensity(double g_per_kwh);

// The record used when there is no readable file: default filter and notification settings, the
// three notification migration flags already true.
AgentState agent_state_default();

json::Ordered agent_state_to_ordered(const AgentState& state);
// Compact form: answers to the pages.
std::string agent_state_to_json(const AgentState& state);
// Indented form: the state file.
std::string agent_state_to_pretty_json(const AgentState& state);

// Reads the state file's text strictly: a key given twice is an error.
json::Result<AgentState> deserialize_agent_state(std::string_view text);
// Reads a command argument (already parsed: for a repeated key the later value counts).
json::Result<AgentState> agent_state_from_json_object(const json::Value& object);
json::Result<AgentState> agent_state_from_json_array(const json::Value& array);

// How many finding digests the record keeps: several runs' worth of the file step's 500 findings.
inline constexpr std::size_t kCountedFindingsLimit = 2000;

// Drops the oldest entries so that at most five remain, newest last.
void trim_agent_history(std::vector<AgentRunHistoryEntry>& history);

// The name of the first float of the record that has no JSON number (NaN or infinite), if any.
std::optional<std::string> first_non_finite_field(const AgentState& state);

}  // namespace tovra::record
