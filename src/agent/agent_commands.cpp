#include "agent/agent_commands.hpp"

#include <algorithm>
#include <cmath>

#include "agent/agent_run_history.hpp"
#include "agent/agent_state_store.hpp"
#include "core/path_text.hpp"

namespace tovra::agent {
namespace {

CommandAnswer state_answer(const std::expected<AgentState, std::string>& state) {
  if (!state) return std::unexpected(state.error());
  return agent_state_to_ordered(*state);
}

CommandAnswer null_answer(const std::expected<AgentState, std::string>& state) {
  if (!state) return std::unexpected(state.error());
  return json::Ordered(nullptr);
}

}  // namespace

CommandAnswer get_agent_state() {
  return agent_state_to_ordered(load_agent_state());
}

CommandAnswer save_agent_state(AgentState page) {
  return null_answer(AgentStateStore::instance().update([&](AgentState& stored) {
    page.stats_reset_v1 = page.stats_reset_v1 || stored.stats_reset_v1;
    page.notification_defaults_v1 =
        page.notification_defaults_v1 || stored.notification_defaults_v1;
    page.notification_defaults_v2 =
        page.notification_defaults_v2 || stored.notification_defaults_v2;
    page.notification_defaults_v3 =
        page.notification_defaults_v3 || stored.notification_defaults_v3;
    page.daily_metrics = std::move(stored.daily_metrics);
    page.smart_alert_cooldowns = stored.smart_alert_cooldowns;
    page.last_daily_summary_date = std::move(stored.last_daily_summary_date);
    // Runs are recorded only through record_agent_run; the page's copy may predate the latest.
    page.history = std::move(stored.history);
    page.last_run = std::move(stored.last_run);
    page.first_run = std::move(stored.first_run);
    page.lifetime_co2_savings_g = stored.lifetime_co2_savings_g;
    page.lifetime_energy_savings_kwh = stored.lifetime_energy_savings_kwh;
    page.lifetime_runs = stored.lifetime_runs;
    page.counted_findings = std::move(stored.counted_findings);
    stored = std::move(page);
  }));
}

CommandAnswer save_agent_run(const AgentScanResult& result) {
  return state_answer(record_agent_run(result));
}

CommandAnswer reset_file_filter() {
  return state_answer(AgentStateStore::instance().update(
      [](AgentState& s) { s.file_filter = file_filter_default(); }));
}

CommandAnswer set_user_grid_intensity(double g_per_kwh) {
  if (!plausible_grid_intensity(g_per_kwh))
    return std::unexpected(
        "Failed to set grid intensity: it must be a number from 0 to 2,000 g CO2/kWh");
  return null_answer(AgentStateStore::instance().update([&](AgentState& s) {
    // Zero clears the cached value.
    if (g_per_kwh > 0) {
      s.user_grid_intensity_g_per_kwh = g_per_kwh;
    } else {
      s.user_grid_intensity_g_per_kwh.reset();
    }
  }));
}

CommandAnswer get_notification_settings() {
  return notification_settings_to_json(load_agent_state().notification_settings);
}

CommandAnswer update_notification_settings(const NotificationSettings& settings) {
  return null_answer(AgentStateStore::instance().update(
      [&](AgentState& s) { s.notification_settings = settings; }));
}

json::Result<AgentState> agent_state_from_command_arg(const json::Value& v) {
  auto state = v.kind() == json::Value::Kind::Array ? agent_state_from_json_array(v)
                                                    : agent_state_from_json_object(v);
  // The file filter's folders are walked later; one the system would cut short is refused now.
  if (state && std::ranges::any_of(state->file_filter.folders, text::holds_nul))
    return std::unexpected("a file filter folder: " + std::string(text::kNulInPath));
  return state;
}

}  // namespace tovra::agent
