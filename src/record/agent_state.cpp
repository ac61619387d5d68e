/*
 * Turns the agent record into JSON and back, and holds the checks its numbers and history must
 * pass. Reading goes through one field table, whether the input is file text, an object or an
 * array; the entry points differ in the kinds they accept and in how they treat repeated keys.
 * Writing builds one ordered tree that both the compact and the indented form dump. The writers do
 * not look for NaN or infinity, so a caller has to ask first_non_finite_field before it stores a
 * record, as the state store does.
 */
#include "record/agent_state.hpp"

#include <array>
#include <cmath>

namespace tovra::record {
namespace {

// The duplicates policy is handed on explicitly because the entry reader defaults to Reject:
// without it, a repeated key inside an entry would fail even for callers that chose LaterWins.
json::Result<std::vector<AgentRunHistoryEntry>> read_history(const json::Value& v,
                                                             json::Duplicates duplicates) {
  if (v.kind() != json::Value::Kind::Array)
    return std::unexpected(json::invalid_type(v, "a sequence"));
  std::vector<AgentRunHistoryEntry> out;
  for (const auto& item : v.items()) {
    auto entry = agent_run_history_entry_from_json(item, duplicates);
    // One bad entry fails the whole record rather than being skipped, so a stored file never loads
    // with part of its history silently gone.
    if (!entry) return std::unexpected(entry.error());
    out.push_back(std::move(*entry));
  }
  return out;
}

// Nested records are read by their own readers; null there is an error.
const auto kFields = [] {
  using json::field;
  using S = AgentState;
  constexpr auto required = json::Presence::Required;
  // Array input is matched by position, so a new field belongs at the end; inserting one earlier
  // would shift the meaning of existing arrays. The first seven rows, up to `history`, are the
  // ones kMinArrayLen counts.
  return std::array{
      field("last_run", &S::last_run, json::read_optional_string),
      field("schedule", &S::schedule, json::read_string, required),
      field("trust_files", &S::trust_files, json::read_string, required),
      field("trust_startup", &S::trust_startup, json::read_string, required),
      field("trust_processes", &S::trust_processes, json::read_string, required),
      field("trust_system", &S::trust_system, json::read_string, required),
      field("history", &S::history, read_history, required),
      field("lifetime_co2_savings_g", &S::lifetime_co2_savings_g, json::read_f64),
      field("lifetime_energy_savings_kwh", &S::lifetime_energy_savings_kwh, json::read_f64),
      field("lifetime_runs", &S::lifetime_runs, json::read_u64),
      field("file_filter", &S::file_filter, file_filter_from_json),
      field("user_grid_intensity_g_per_kwh", &S::user_grid_intensity_g_per_kwh,
            json::read_optional_f64),
      field("stats_reset_v1", &S::stats_reset_v1, json::read_bool),
      field("notification_settings", &S::notification_settings, notification_settings_from_json),
      field("smart_alert_cooldowns", &S::smart_alert_cooldowns, smart_alert_cooldowns_from_json),
      field("notification_defaults_v1", &S::notification_defaults_v1, json::read_bool),
      field("notification_defaults_v2", &S::notification_defaults_v2, json::read_bool),
      field("notification_defaults_v3", &S::notification_defaults_v3, json::read_bool),
      field("last_daily_summary_date", &S::last_daily_summary_date, json::read_optional_string),
      field("daily_metrics", &S::daily_metrics, daily_metrics_from_json),
      field("first_run", &S::first_run, json::read_optional_string),
      field("counted_findings", &S::counted_findings, json::read_string_list),
  };
}();
// The array form needs at least `last_run` through `history`.
constexpr std::size_t kMinArrayLen = 7;

json::Result<AgentState> read_agent_state(const json::Value& value, json::Duplicates duplicates) {
  // Fields the stored input lacks read as the "missing" defaults, which differ from the default
  // record for the notification migration flags (false here).
  AgentState s;
  // The filter and notification settings are seeded before reading, so input without those keys
  // gets the proper defaults instead of bare value-initialised structs.
  s.file_filter = file_filter_default();
  s.notification_settings = notification_settings_default();
  return json::read_fields(value, "struct AgentState", kFields, kMinArrayLen, duplicates,
                           std::move(s));
}

}  // namespace

AgentState agent_state_default() {
  AgentState s;
  s.file_filter = file_filter_default();
  s.notification_settings = notification_settings_default();
  // With these set, the store skips its notification migrations for a fresh record. stats_reset_v1
  // stays false, so the store still runs that step once; here it finds nothing to clear and just
  // sets its flag.
  s.notification_defaults_v1 = true;
  s.notification_defaults_v2 = true;
  s.notification_defaults_v3 = true;
  return s;
}

// Keys here must match the names in kFields, or a value written now would not be found at the next
// load. A field added to the struct needs a line in both places.
json::Ordered agent_state_to_ordered(const AgentState& s) {
  json::Ordered out = json::Ordered::object();
  out["last_run"] = json::optional_string(s.last_run);
  out["schedule"] = s.schedule;
  out["trust_files"] = s.trust_files;
  out["trust_startup"] = s.trust_startup;
  out["trust_processes"] = s.trust_processes;
  out["trust_system"] = s.trust_system;
  json::Ordered history = json::Ordered::array();
  for (const auto& entry : s.history) history.push_back(agent_run_history_entry_to_json(entry));
  out["history"] = std::move(history);
  out["lifetime_co2_savings_g"] = json::number(s.lifetime_co2_savings_g);
  out["lifetime_energy_savings_kwh"] = json::number(s.lifetime_energy_savings_kwh);
  out["lifetime_runs"] = s.lifetime_runs;
  out["file_filter"] = file_filter_to_json(s.file_filter);
  out["user_grid_intensity_g_per_kwh"] = json::number(s.user_grid_intensity_g_per_kwh);
  out["stats_reset_v1"] = s.stats_reset_v1;
  out["notification_settings"] = notification_settings_to_json(s.notification_settings);
  out["smart_alert_cooldowns"] = smart_alert_cooldowns_to_json(s.smart_alert_cooldowns);
  out["notification_defaults_v1"] = s.notification_defaults_v1;
  out["notification_defaults_v2"] = s.notification_defaults_v2;
  out["notification_defaults_v3"] = s.notification_defaults_v3;
  out["last_daily_summary_date"] = json::optional_string(s.last_daily_summary_date);
  out["daily_metrics"] = daily_metrics_to_json(s.daily_metrics);
  out["first_run"] = json::optional_string(s.first_run);
  out["counted_findings"] = s.counted_findings;
  return out;
}

std::string agent_state_to_json(const AgentState& s) {
  return json::dump_compact(agent_state_to_ordered(s));
}

std::string agent_state_to_pretty_json(const AgentState& s) {
  return json::dump_pretty(agent_state_to_ordered(s));
}

// Either JSON form is accepted, as the kind is left to the field reader. Syntax errors and field
// errors come back through the same result, and the store treats both as an unreadable file.
json::Result<AgentState> deserialize_agent_state(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return read_agent_state(*value, json::Duplicates::Reject);
}

json::Result<AgentState> agent_state_from_json_object(const json::Value& object) {
  // The shared reader also takes arrays, so the kind is checked here to hold the caller to the
  // object form.
  if (object.kind() != json::Value::Kind::Object)
    return std::unexpected(json::invalid_type(object, "struct AgentState"));
  return read_agent_state(object, json::Duplicates::LaterWins);
}

json::Result<AgentState> agent_state_from_json_array(const json::Value& array) {
  // The mirror of the object check. An array of seven elements passes the length rule, and the
  // fields after `history` then keep their seeded values.
  if (array.kind() != json::Value::Kind::Array)
    return std::unexpected(json::invalid_type(array, "struct AgentState"));
  return read_agent_state(array, json::Duplicates::LaterWins);
}

// Both bounds are inclusive: 0 and 2000 pass, while 2000.1, -1 and NaN do not.
bool plausible_grid_intensity(double g_per_kwh) {
  return std::isfinite(g_per_kwh) && g_per_kwh >= 0.0 && g_per_kwh <= kMaxGridIntensityGPerKwh;
}

void trim_agent_history(std::vector<AgentRunHistoryEntry>& history) {
  // The size test must come first, because end() minus the limit would point before the beginning
  // of a shorter vector. With seven entries and a limit of five, the first two go, so entries have
  // to be stored oldest first.
  if (history.size() > kAgentHistoryLimit)
    history.erase(history.begin(), history.end() - kAgentHistoryLimit);
}

// The answer is a path-like name for error messages, and the search stops at the first hit. An
// unset grid intensity counts as fine. A new floating-point field must be added here, or a NaN in
// it would reach the writer unnoticed.
std::optional<std::string> first_non_finite_field(const AgentState& s) {
  if (!std::isfinite(s.lifetime_co2_savings_g)) return "lifetime_co2_savings_g";
  if (!std::isfinite(s.lifetime_energy_savings_kwh)) return "lifetime_energy_savings_kwh";
  if (s.user_grid_intensity_g_per_kwh && !std::isfinite(*s.user_grid_intensity_g_per_kwh))
    return "user_grid_intensity_g_per_kwh";
  for (const auto& entry : s.history) {
    if (!std::isfinite(entry.total_co2_savings_g)) return "history.total_co2_savings_g";
    if (!std::isfinite(entry.total_energy_savings_kwh)) return "history.total_energy_savings_kwh";
  }
  // The nested check returns just the map's key, so the prefix makes it a full name such as
  // "daily_metrics.gpu_joules".
  if (auto metric = first_non_finite_daily_metric(s.daily_metrics))
    return "daily_metrics." + *metric;
  return std::nullopt;
}

}  // namespace tovra::record
