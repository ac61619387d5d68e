/*
 * Decides from the stored record and the clock whether an agent scan is due, and carries it
 * through. The loop awaits one pass after another; a pass loads the record, asks agent_run_due,
 * picks a grid intensity and awaits the scan. The result then goes to the record, the notification
 * and the event, in that order, and a failure in one of these is logged without holding back the
 * next. Nothing is kept in memory between passes.
 */
#include "agent/agent_scheduler.hpp"

#include <cmath>
#include <cstdio>

#include "agent/agent_run_history.hpp"
#include "agent/scan/agent_scan.hpp"
#include "core/clock.hpp"
#include "core/log.hpp"
#include "record/agent_state_store.hpp"

namespace tovra::agent {
namespace {

using namespace std::chrono_literals;

constexpr auto kPause = 3600s;
// How far ahead of the clock a stored run may lie before it counts as left behind by a clock
// that was set back.
constexpr auto kFutureTolerance = 5min;

}  // namespace

bool agent_run_due(const record::AgentState& state, std::chrono::system_clock::time_point now) {
  if (state.schedule == "manual") return false;
  if (!state.last_run) return true;
  const auto last = core::parse_rfc3339(*state.last_run);
  if (!last) return true;
  if (*last > now + kFutureTolerance) return true;
  // The cast drops the part hour, so 23 h 59 min counts as 23 and is not due. A last_run up to
  // five minutes ahead gives 0 and waits too. Any schedule other than "manual" and "weekly" gets
  // the 24 h period.
  const auto elapsed = std::chrono::duration_cast<std::chrono::hours>(now - *last);
  const std::chrono::hours period = state.schedule == "weekly" ? 168h : 24h;
  return elapsed >= period;
}

double scheduler_grid_intensity(const record::AgentState& state) {
  const auto& cached = state.user_grid_intensity_g_per_kwh;
  if (cached && record::plausible_grid_intensity(*cached) && *cached > 0.0) return *cached;
  // A stored value beyond any real grid's (from an older version, or edited) is not used.
  log::tagged("agent-scheduler", std::string(cached ? "cached grid intensity is out of range"
                                                    : "no cached grid intensity") +
                                     ", falling back to 386 g CO2/kWh");
  return kFallbackGridIntensity;
}

std::string format_co2_grams(double grams) {
  // Has to come first: casting a negative double to an unsigned integer below would be undefined,
  // and NaN or infinity would end up in the kg text.
  if (!std::isfinite(grams) || grams <= 0.0) return "0 g CO2";
  if (grams < 1000.0) {
    // The unit is chosen before rounding, so 0.4 gives "0 g CO2" and 999.6 gives "1000 g CO2".
    return std::to_string(static_cast<unsigned long long>(std::round(grams))) + " g CO2";
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f kg CO2", grams / 1000.0);
  return buffer;
}

std::string agent_run_notification_body(const AgentScanResult& result) {
  const std::size_t findings =
      result.files.size() + result.startup.size() + result.processes.size();
  return "Found " + std::to_string(findings) + " opportunities, " +
         format_co2_grams(result.total_co2_savings_g) + " discoverable";
}

std::expected<void, std::string> emit_agent_run_complete(framework::App& app,
                                                         const AgentScanResult& result) {
  return app.emit_all(kAgentRunCompleteEvent, agent_scan_result_to_json(result));
}

framework::Task<void> agent_scheduler_pass(std::shared_ptr<framework::App> app,
                                           AgentScanRunner scan) {
  // The record waits on its lock and the disk, so it is read and written on the blocking pool.
  auto load_job = [] { return record::load_agent_state(); };
  // When the job itself fails, the default state stands in and the due check still runs.
  const record::AgentState state =
      (co_await framework::run_blocking(load_job)).value_or(record::agent_state_default());
  if (!agent_run_due(state, core::clock().now_utc())) co_return;
  const double grid = scheduler_grid_intensity(state);
  const AgentScanResult result = co_await scan(grid);

  // Capturing by reference works because this coroutine's frame holds the result until the awaited
  // job has ended.
  auto record_job = [&result] { return record_agent_run(result); };
  const auto recorded = co_await framework::run_blocking(record_job);
  // Two layers can fail: the outer value is the blocking job, the inner one what record_agent_run
  // returned.
  const std::string failure = !recorded ? recorded.error() : !*recorded ? recorded->error() : "";
  if (!failure.empty()) log::line("Scheduled agent scan persist failed: " + failure);
  if (auto shown = app->notify("Tovra Agent ran", agent_run_notification_body(result)); !shown)
    log::line("Scheduled agent scan notification failed: " + shown.error());
  if (auto sent = emit_agent_run_complete(*app, result); !sent)
    log::line("Scheduled agent scan emit failed: " + sent.error());
}

framework::Task<AgentScanResult> run_scheduled_agent_scan(double grid) {
  return run_agent_scan_body(grid);
}

framework::Task<void> agent_scheduler_loop(std::shared_ptr<framework::App> app,
                                           AgentScanRunner scan) {
  for (;;) {
    co_await agent_scheduler_pass(app, scan);
    // The pause starts when the pass ends, so a pass of 10 minutes puts the starts 70 minutes
    // apart.
    co_await framework::sleep_for(kPause);
  }
}

}  // namespace tovra::agent
