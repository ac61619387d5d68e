#include "agent/agent_run_history.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "core/saturating.hpp"
#include "core/text_case.hpp"
#include "record/agent_state_store.hpp"

namespace tovra::agent {
namespace {

// A short, stable digest of what identifies a finding (FNV-1a, 64 bits), so the record keeps
// neither paths nor program names in plain text.
std::string digest(std::string_view kind, std::string_view a, std::string_view b = {}) {
  std::uint64_t h = 14695981039346656037ull;
  const auto mix = [&](std::string_view part) {
    for (const unsigned char c : part) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xffu) * 1099511628211ull;  // separates the parts
  };
  mix(kind);
  mix(a);
  mix(b);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// A file is the same finding while its path is; a startup entry while its name and program are;
// a process while it runs under the same id.
std::string finding_key(const AgentFileCandidate& c) {
  return digest("file", c.path);
}
std::string finding_key(const AgentStartupCandidate& c) {
  return digest("startup", c.raw_name, c.exe);
}
std::string finding_key(const AgentProcessCandidate& c) {
  return digest("process", text::to_lower(c.raw_name), std::to_string(c.pid));
}

struct Counted {
  double co2_g = 0;
  double kwh = 0;
};

// What of `result` earlier runs already added to the lifetime totals; `keys` gets the digest of
// every finding of the run.
Counted already_counted(const AgentScanResult& result, const std::vector<std::string>& counted,
                        std::vector<std::string>& keys) {
  const std::unordered_set<std::string> before(counted.begin(), counted.end());
  Counted out;
  const auto visit = [&](const auto& list) {
    for (const auto& c : list) {
      auto key = finding_key(c);
      if (before.contains(key)) {
        out.co2_g += c.co2_savings_g;
        out.kwh += finding_energy_kwh(c);
      }
      keys.push_back(std::move(key));
    }
  };
  visit(result.files);
  visit(result.startup);
  visit(result.processes);
  // As the run's own energy total is rounded.
  out.kwh = std::round(out.kwh * 1000.0) / 1000.0;
  return out;
}

// The run's findings become the newest digests; the oldest go beyond the limit.
void remember_counted(std::vector<std::string>& counted, std::vector<std::string> keys) {
  const std::unordered_set<std::string> now(keys.begin(), keys.end());
  std::erase_if(counted, [&](const std::string& key) { return now.contains(key); });
  std::unordered_set<std::string> added;
  for (auto& key : keys)
    if (added.insert(key).second) counted.push_back(std::move(key));
  if (counted.size() > record::kCountedFindingsLimit)
    counted.erase(counted.begin(), counted.end() - record::kCountedFindingsLimit);
}

}  // namespace

bool plausible_run_saving(double value) {
  return std::isfinite(value) && value >= 0.0 && value <= 1e15;
}

record::AgentRunHistoryEntry history_entry_of(const AgentScanResult& result) {
  // Recycle-bin items are part of `files`; the system summary is no finding.
  const std::uint64_t count =
      core::saturating_add(core::saturating_add(result.files.size(), result.startup.size()),
                           static_cast<std::uint64_t>(result.processes.size()));
  return record::AgentRunHistoryEntry{result.scanned_at, result.total_co2_savings_g,
                                      result.total_energy_savings_kwh, result.total_size_bytes,
                                      count};
}

std::expected<record::AgentState, std::string> record_agent_run(const AgentScanResult& result) {
  // A negative or absurd total would corrupt the lifetime sums for good: once one overflows,
  // every later write of the record is refused.
  for (const auto& [name, value] :
       {std::pair{"total_co2_savings_g", result.total_co2_savings_g},
        std::pair{"total_energy_savings_kwh", result.total_energy_savings_kwh}}) {
    if (!plausible_run_saving(value))
      return std::unexpected(std::string("Failed to record run: ") + name +
                             " must be a number from 0 to 1e15");
  }
  const record::AgentRunHistoryEntry entry = history_entry_of(result);
  return record::AgentStateStore::instance().update([&](record::AgentState& state) {
    if (!state.first_run) {
      // Only while the history still holds every recorded run is its oldest entry the first.
      if (state.lifetime_runs == 0)
        state.first_run = result.scanned_at;
      else if (state.lifetime_runs == state.history.size())
        state.first_run = state.history.front().scanned_at;
    }
    state.history.push_back(entry);
    record::trim_agent_history(state.history);
    state.last_run = result.scanned_at;
    state.lifetime_runs = core::saturating_add(state.lifetime_runs, std::uint64_t{1});
    // A finding seen by an earlier run was counted then: only what is new adds to the totals.
    std::vector<std::string> keys;
    const Counted seen = already_counted(result, state.counted_findings, keys);
    state.lifetime_co2_savings_g += result.total_co2_savings_g - seen.co2_g;
    state.lifetime_energy_savings_kwh += result.total_energy_savings_kwh - seen.kwh;
    remember_counted(state.counted_findings, std::move(keys));
  });
}

}  // namespace tovra::agent
