/*
 * Runs one scan as a coroutine: the saved file filter is read first, then five steps run at once
 * on the blocking pool, and their findings become one result with totals. Every job of the scan
 * body goes through `pool_step`, so a job that ends abnormally costs only its own part.
 * `run_agent_scan` puts the caching of the intensity in front and carries on when that fails.
 */
#include "agent/scan/agent_scan.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <cmath>
#include <utility>

#include "agent/agent_commands.hpp"
#include "agent/scan/agent_file_step.hpp"
#include "agent/scan/agent_process_step.hpp"
#include "agent/scan/agent_startup_step.hpp"
#include "agent/scan/agent_system_step.hpp"
#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/saturating.hpp"
#include "metrics/rounding.hpp"
#include "record/agent_state_store.hpp"

namespace tovra::agent {
namespace {

using framework::Task;

// One step as one job on the blocking pool; a job that ends abnormally gives `fallback`.
template <typename T, typename Job>
Task<T> pool_step(Job job, T fallback) {
  auto outcome = co_await framework::run_blocking(job);
  if (!outcome) co_return fallback;
  co_return std::move(*outcome);
}

// The battery job, then the summary job with its figure.
Task<AgentSystemSummary> system_step(
    std::function<std::optional<double>()> battery,
    std::function<AgentSystemSummary(std::optional<double>)> summary) {
  auto battery_job = [battery = std::move(battery)] { return battery(); };
  auto health = co_await pool_step<std::optional<double>>(battery_job, std::nullopt);
  // The summary takes the battery figure as input, so the two jobs cannot overlap. When the
  // battery job fails it hands on none, and the summary is still computed.
  auto summary_job = [summary = std::move(summary), health] { return summary(health); };
  co_return co_await pool_step(summary_job, fallback_agent_system_summary());
}

}  // namespace

AgentScanSteps default_agent_scan_steps() {
  AgentScanSteps steps;
  // A lambda, because the function has a further parameter with a default, which a call through a
  // plain function pointer would not fill in.
  steps.files = [](const record::FileFilter& filter, double grid) {
    return scan_file_candidates(filter, grid);
  };
  steps.recycle_bin = scan_recycle_bin_candidates;
  steps.startup = scan_startup_candidates;
  steps.processes = [](double grid) { return scan_process_candidates(grid); };
  steps.battery = read_battery_health_percent;
  steps.summary = [](std::optional<double> battery) {
    return compute_agent_system_summary(battery);
  };
  return steps;
}

double scan_grid_intensity(double grid) {
  return record::plausible_grid_intensity(grid) ? grid : 0.0;
}

// CO2 is added in the order files, startup, processes, but energy begins with startup.
// Floating-point sums can differ in their last digits with the order, so merging or moving these
// loops may change the totals.
void add_scan_totals(AgentScanResult& result) {
  double co2 = 0;
  double kwh = 0;
  for (const auto& s : result.startup) kwh += finding_energy_kwh(s);
  std::uint64_t bytes = 0;
  for (const auto& f : result.files) {
    co2 += f.co2_savings_g;
    // Stops at the largest 64-bit value, where a plain sum would wrap round to a small total.
    bytes = core::saturating_add(bytes, f.size_bytes);
    kwh += finding_energy_kwh(f);
  }
  for (const auto& s : result.startup) co2 += s.co2_savings_g;
  for (const auto& p : result.processes) {
    co2 += p.co2_savings_g;
    kwh += finding_energy_kwh(p);
  }
  result.total_co2_savings_g = co2;
  // Rounded once, on the sum: two shares of 0.0004 make 0.0008 and show as 0.001, where rounding
  // each share first would give 0.
  result.total_energy_savings_kwh = metrics::round_to(kwh, 3);
  result.total_size_bytes = bytes;
}

Task<AgentScanResult> run_agent_scan_body(double grid, AgentScanSteps steps) {
  using namespace asio::experimental::awaitable_operators;
  // Cut before any job captures it, so all findings are priced with the same figure.
  grid = scan_grid_intensity(grid);
  // The record is read as a job of its own (it may wait on the store's lock), and released
  // before the walk starts.
  auto load_job = [] { return record::load_agent_state().file_filter; };
  const record::FileFilter filter =
      co_await pool_step(load_job, record::agent_state_default().file_filter);

  // The jobs borrow `steps` and `filter` from this coroutine's frame. That holds because the frame
  // is not left before the await of `all` is over; a job outliving it would read freed memory.
  auto files_job = [&steps, &filter, grid] { return steps.files(filter, grid); };
  auto recycle_job = [&steps, &filter, grid] {
    return steps.recycle_bin(filter.min_size_kb, grid);
  };
  auto startup_job = [&steps, grid] { return steps.startup(grid); };
  auto processes_job = [&steps, grid] { return steps.processes(grid); };

  // Each awaitable is made in its own statement: g++ 12 destroys temporaries made inside a
  // co_await expression twice.
  auto files_step = pool_step(files_job, std::vector<AgentFileCandidate>());
  auto recycle_step = pool_step(recycle_job, std::vector<AgentFileCandidate>());
  auto startup_step = pool_step(startup_job, std::vector<AgentStartupCandidate>());
  auto processes_step = pool_step(processes_job, std::vector<AgentProcessCandidate>());
  auto summary_step = system_step(steps.battery, steps.summary);
  // This `&&` is asio's: it runs its operands concurrently and gives their results in the order
  // written, which the binding below must match. An operand that threw would cancel the others,
  // which is why failed jobs come back as fallbacks.
  auto all = std::move(files_step) && std::move(recycle_step) && std::move(startup_step) &&
             std::move(processes_step) && std::move(summary_step);
  auto [files, recycle_bin, startup, processes, system] = co_await std::move(all);

  AgentScanResult result;
  result.files = std::move(files);
  // Recycle-bin items go behind the walk's files, so the joined list is not sorted by size as a
  // whole. From here on they count in the file totals.
  result.files.insert(result.files.end(), std::make_move_iterator(recycle_bin.begin()),
                      std::make_move_iterator(recycle_bin.end()));
  result.startup = std::move(startup);
  result.processes = std::move(processes);
  result.system = std::move(system);
  add_scan_totals(result);
  result.scanned_at = core::rfc3339(core::clock().now_utc(), std::chrono::seconds(0));
  co_return result;
}

Task<AgentScanResult> run_agent_scan(double grid, AgentScanSteps steps) {
  auto cache_job = [grid] { return set_user_grid_intensity(grid); };
  auto cached = co_await framework::run_blocking(cache_job);
  // Failure has two layers, the job itself and the write inside it. Folding the inner error into
  // the outer lets one line log either.
  if (cached && !*cached) cached = std::unexpected(cached->error());
  if (!cached) log::tagged("agent", "failed to cache grid intensity: " + cached.error());
  auto body = run_agent_scan_body(grid, std::move(steps));
  co_return co_await std::move(body);
}

}  // namespace tovra::agent
