#include "record/agent_state.hpp"

#include <array>
#include <cmath>

namespace tovra::record {
namespace {

constexpr std::array<std::string_view, 22> kKeys = {
    "last_run",
    "schedule",
    "trust_files",
    "trust_startup",
    "trust_processes",
    "trust_system",
    "history",
    "lifetime_co2_savings_g",
    "lifetime_energy_savings_kwh",
    "lifetime_runs",
    "file_filter",
    "user_grid_intensity_g_per_kwh",
    "stats_reset_v1",
    "notification_settings",
    "smart_alert_cooldowns",
    "notification_defaults_v1",
    "notification_defaults_v2",
    "notification_defaults_v3",
    "last_daily_summary_date",
    "daily_metrics",
    "first_run",
    "counted_findings",
};
enum Field : std::size_t {
  kLastRun,
  kSchedule,
  kTrustFiles,
  kTrustStartup,
  kTrustProcesses,
  kTrustSystem,
  kHistory,
  kLifetimeCo2,
  kLifetimeEnergy,
  kLifetimeRuns,
  kFileFilter,
  kGridIntensity,
  kStatsResetV1,
  kNotificationSettings,
  kSmartAlertCooldowns,
  kNotificationDefaultsV1,
  kNotificationDefaultsV2,
  kNotificationDefaultsV3,
  kLastDailySummaryDate,
  kDailyMetrics,
  kFirstRun,
  kCountedFindings,
};

// A nested record: an object or an array, read by its own reader; null is an error.
template <typename Reader>
auto nested(Reader reader, json::Duplicates duplicates) {
  return [reader, duplicates](const json::Value& v) { return reader(v, duplicates); };
}

json::Result<AgentState> read_agent_state(const json::Value& value, json::Duplicates duplicates) {
  // The array form needs at least `last_run` through `history`.
  const json::RecordShape shape{"struct AgentState", kKeys, kHistory + 1, duplicates};
  auto fields = json::read_record(value, shape);
  if (!fields) return std::unexpected(fields.error());

  // Fields the stored input lacks read as the "missing" defaults, which differ from the default
  // record for the notification migration flags (false here).
  AgentState s;
  s.file_filter = file_filter_default();
  s.notification_settings = notification_settings_default();

  json::FieldReads reads(*fields);
  for (auto key : {kSchedule, kTrustFiles, kTrustStartup, kTrustProcesses, kTrustSystem, kHistory})
    reads.require(key);
  auto history_reader =
      [duplicates](const json::Value& v) -> json::Result<std::vector<AgentRunHistoryEntry>> {
    if (v.kind() != json::Value::Kind::Array)
      return std::unexpected(json::invalid_type(v, "a sequence"));
    std::vector<AgentRunHistoryEntry> out;
    for (const auto& item : v.items()) {
      auto entry = agent_run_history_entry_from_json(item, duplicates);
      if (!entry) return std::unexpected(entry.error());
      out.push_back(std::move(*entry));
    }
    return out;
  };
  reads.read(kLastRun, s.last_run, json::read_optional_string)
      .read(kSchedule, s.schedule, json::read_string)
      .read(kTrustFiles, s.trust_files, json::read_string)
      .read(kTrustStartup, s.trust_startup, json::read_string)
      .read(kTrustProcesses, s.trust_processes, json::read_string)
      .read(kTrustSystem, s.trust_system, json::read_string)
      .read(kHistory, s.history, history_reader)
      .read(kLifetimeCo2, s.lifetime_co2_savings_g, json::read_f64)
      .read(kLifetimeEnergy, s.lifetime_energy_savings_kwh, json::read_f64)
      .read(kLifetimeRuns, s.lifetime_runs, json::read_u64)
      .read(kFileFilter, s.file_filter, nested(file_filter_from_json, duplicates))
      .read(kGridIntensity, s.user_grid_intensity_g_per_kwh, json::read_optional_f64)
      .read(kStatsResetV1, s.stats_reset_v1, json::read_bool)
      .read(kNotificationSettings, s.notification_settings,
            nested(notification_settings_from_json, duplicates))
      .read(kSmartAlertCooldowns, s.smart_alert_cooldowns,
            nested(smart_alert_cooldowns_from_json, duplicates))
      .read(kNotificationDefaultsV1, s.notification_defaults_v1, json::read_bool)
      .read(kNotificationDefaultsV2, s.notification_defaults_v2, json::read_bool)
      .read(kNotificationDefaultsV3, s.notification_defaults_v3, json::read_bool)
      .read(kLastDailySummaryDate, s.last_daily_summary_date, json::read_optional_string)
      .read(kDailyMetrics, s.daily_metrics, nested(daily_metrics_from_json, duplicates))
      .read(kFirstRun, s.first_run, json::read_optional_string)
      .read(kCountedFindings, s.counted_findings, json::read_string_list);
  if (!reads.ok()) return std::unexpected(reads.error());
  return s;
}

}  // namespace

AgentState agent_state_default() {
  AgentState s;
  s.file_filter = file_filter_default();
  s.notification_settings = notification_settings_default();
  s.notification_defaults_v1 = true;
  s.notification_defaults_v2 = true;
  s.notification_defaults_v3 = true;
  return s;
}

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

json::Result<AgentState> deserialize_agent_state(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return read_agent_state(*value, json::Duplicates::Reject);
}

json::Result<AgentState> agent_state_from_json_object(const json::Value& object) {
  if (object.kind() != json::Value::Kind::Object)
    return std::unexpected(json::invalid_type(object, "struct AgentState"));
  return read_agent_state(object, json::Duplicates::LaterWins);
}

json::Result<AgentState> agent_state_from_json_array(const json::Value& array) {
  if (array.kind() != json::Value::Kind::Array)
    return std::unexpected(json::invalid_type(array, "struct AgentState"));
  return read_agent_state(array, json::Duplicates::LaterWins);
}

bool plausible_grid_intensity(double g_per_kwh) {
  return std::isfinite(g_per_kwh) && g_per_kwh >= 0.0 && g_per_kwh <= kMaxGridIntensityGPerKwh;
}

void trim_agent_history(std::vector<AgentRunHistoryEntry>& history) {
  if (history.size() > kAgentHistoryLimit)
    history.erase(history.begin(), history.end() - kAgentHistoryLimit);
}

std::optional<std::string> first_non_finite_field(const AgentState& s) {
  if (!std::isfinite(s.lifetime_co2_savings_g)) return "lifetime_co2_savings_g";
  if (!std::isfinite(s.lifetime_energy_savings_kwh)) return "lifetime_energy_savings_kwh";
  if (s.user_grid_intensity_g_per_kwh && !std::isfinite(*s.user_grid_intensity_g_per_kwh))
    return "user_grid_intensity_g_per_kwh";
  for (const auto& entry : s.history) {
    if (!std::isfinite(entry.total_co2_savings_g)) return "history.total_co2_savings_g";
    if (!std::isfinite(entry.total_energy_savings_kwh)) return "history.total_energy_savings_kwh";
  }
  if (auto metric = first_non_finite_daily_metric(s.daily_metrics))
    return "daily_metrics." + *metric;
  return std::nullopt;
}

}  // namespace tovra::record
