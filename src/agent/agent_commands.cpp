#include "agent/agent_commands.hpp"

#include <algorithm>
#include <cmath>

#include "agent/agent_run_history.hpp"
#include "core/path_text.hpp"
#include "record/agent_state_store.hpp"

namespace tovra::agent {
namespace {

CommandAnswer state_answer(const std::expected<record::AgentState, std::string>& state) {
  if (!state) return std::unexpected(state.error());
  return record::agent_state_to_ordered(*state);
}

CommandAnswer null_answer(const std::expected<record::AgentState, std::string>& state) {
  if (!state) return std::unexpected(state.error());
  return json::Ordered(nullptr);
}

}  // namespace

CommandAnswer get_agent_state() {
  return record::agent_state_to_ordered(record::load_agent_state());
}

CommandAnswer save_agent_state(record::AgentState page) {
  // The page's copy may predate changes made since by other commands and by the host's loops
  // (runs, grid intensity, notification settings, migrations, daily figures, cooldowns). So only
  // the fields that this save owns are taken from it; every other field keeps its stored value.
  return null_answer(record::AgentStateStore::instance().update([&](record::AgentState& stored) {
    stored.schedule = std::move(page.schedule);
    stored.trust_files = std::move(page.trust_files);
    stored.trust_startup = std::move(page.trust_startup);
    stored.trust_processes = std::move(page.trust_processes);
    stored.trust_system = std::move(page.trust_system);
    stored.file_filter = std::move(page.file_filter);
  }));
}

CommandAnswer save_agent_run(const AgentScanResult& result) {
  return state_answer(record_agent_run(result));
}

CommandAnswer reset_file_filter() {
  return state_answer(record::AgentStateStore::instance().update(
      [](record::AgentState& s) { s.file_filter = record::file_filter_default(); }));
}

CommandAnswer set_user_grid_intensity(double g_per_kwh) {
  if (!record::plausible_grid_intensity(g_per_kwh))
    return std::unexpected(
        "Failed to set grid intensity: it must be a number from 0 to 2,000 g CO2/kWh");
  return null_answer(record::AgentStateStore::instance().update([&](record::AgentState& s) {
    // Zero clears the cached value.
    if (g_per_kwh > 0) {
      s.user_grid_intensity_g_per_kwh = g_per_kwh;
    } else {
      s.user_grid_intensity_g_per_kwh.reset();
    }
  }));
}

CommandAnswer get_notification_settings() {
  return record::notification_settings_to_json(record::load_agent_state().notification_settings);
}

CommandAnswer update_notification_settings(const json::Value& settings) {
  // Only the times the argument gives are judged (a left-out one reads as its valid default); a
  // stored one is not the caller's to answer for.
  const auto given = record::notification_settings_from_value(settings);
  if (!given) return std::unexpected(given.error());
  if (auto impossible = record::first_impossible_time(*given))
    return std::unexpected("Failed to update notification settings: " + *impossible);
  return null_answer(record::AgentStateStore::instance().update([&](record::AgentState& s) {
    // Cannot fail: the argument has just been read by the same rules.
    if (auto updated = record::notification_settings_updated(settings, s.notification_settings))
      s.notification_settings = std::move(*updated);
  }));
}

json::Result<record::AgentState> agent_state_from_command_arg(const json::Value& v) {
  auto state = v.kind() == json::Value::Kind::Array ? record::agent_state_from_json_array(v)
                                                    : record::agent_state_from_json_object(v);
  // The file filter's folders are walked later; one the system would cut short is refused now.
  if (state && std::ranges::any_of(state->file_filter.folders, text::holds_nul))
    return std::unexpected("a file filter folder: " + std::string(text::kNulInPath));
  return state;
}

}  // namespace tovra::agent
