#pragma once
// One agent scan: five steps at once on the blocking pool (files, recycle bin, startup entries,
// processes, system summary), each replaced by its fallback when its job fails, and the totals of
// what acting on the findings would save. The scan only looks and records nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "agent/agent_scan_result.hpp"
#include "framework/async.hpp"
#include "record/file_filter.hpp"

namespace tovra::agent {

// The work of each step; the product's own by default, fakes in tests.
struct AgentScanSteps {
  std::function<std::vector<AgentFileCandidate>(const record::FileFilter&, double)> files;
  std::function<std::vector<AgentFileCandidate>(std::uint64_t min_size_kb, double)> recycle_bin;
  std::function<std::vector<AgentStartupCandidate>(double)> startup;
  std::function<std::vector<AgentProcessCandidate>(double)> processes;
  // The system step runs these two one after the other.
  std::function<std::optional<double>()> battery;
  std::function<AgentSystemSummary(std::optional<double>)> summary;
};

AgentScanSteps default_agent_scan_steps();

// The intensity the findings are priced with: one that is negative, no number or beyond any real
// grid's counts as 0, so no finding shows a negative or absurd saving.
double scan_grid_intensity(double grid);

// Fills the three totals from the assembled lists: CO2 in list order, the energy estimate rounded
// to three decimals, the bytes of the file findings.
void add_scan_totals(AgentScanResult& result);

// Loads the file filter afresh, runs the five steps concurrently and assembles the result, stamped
// with the UTC time at which the last step finished. Never fails.
framework::Task<AgentScanResult> run_agent_scan_body(
    double grid, AgentScanSteps steps = default_agent_scan_steps());

// Body of `run_agent_scan`: caches the intensity in the agent record as `set_user_grid_intensity`
// does (a failed write is logged, and the scan goes on), then scans with the intensity as given.
framework::Task<AgentScanResult> run_agent_scan(double grid,
                                                AgentScanSteps steps = default_agent_scan_steps());

}  // namespace tovra::agent
