#include "agent/agent_run_history.hpp"

#include <cmath>
#include <utility>

#include "agent/agent_state_store.hpp"
#include "core/saturating.hpp"

namespace tovra::agent {

bool plausible_run_saving(double value) {
  return std::isfinite(value) && value >= 0.0 && value <= 1e15;
}

AgentRunHistoryEntry history_entry_of(const AgentScanResult& result) {
  // Recycle-bin items are part of `files`; the system summary is no finding.
  const std::uint64_t count =
      core::saturating_add(core::saturating_add(result.files.size(), result.startup.size()),
                           static_cast<std::uint64_t>(result.processes.size()));
  return AgentRunHistoryEntry{result.scanned_at, result.total_co2_savings_g,
                              result.total_energy_savings_kwh, result.total_size_bytes, count};
}

std::expected<AgentState, std::string> record_agent_run(const AgentScanResult& result) {
  // A negative or absurd total would corrupt the lifetime sums for good: once one overflows,
  // every later write of the record is refused.
  for (const auto& [name, value] :
       {std::pair{"total_co2_savings_g", result.total_co2_savings_g},
        std::pair{"total_energy_savings_kwh", result.total_energy_savings_kwh}}) {
    if (!plausible_run_saving(value))
      return std::unexpected(std::string("Failed to record run: ") + name +
                             " must be a number from 0 to 1e15");
  }
  const AgentRunHistoryEntry entry = history_entry_of(result);
  return AgentStateStore::instance().update([&](AgentState& state) {
    if (!state.first_run) {
      // Only while the history still holds every recorded run is its oldest entry the first.
      if (state.lifetime_runs == 0)
        state.first_run = result.scanned_at;
      else if (state.lifetime_runs == state.history.size())
        state.first_run = state.history.front().scanned_at;
    }
    state.history.push_back(entry);
    trim_agent_history(state.history);
    state.last_run = result.scanned_at;
    state.lifetime_runs = core::saturating_add(state.lifetime_runs, std::uint64_t{1});
    state.lifetime_co2_savings_g += result.total_co2_savings_g;
    state.lifetime_energy_savings_kwh += result.total_energy_savings_kwh;
  });
}

}  // namespace tovra::agent
