#pragma once
// The scheduler: about once an hour it runs the agent scan when the user's schedule says a run is
// due, records the run, tells the user in a notification and sends the result to the pages.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "agent/agent_scan_result.hpp"
#include "framework/app.hpp"
#include "framework/async.hpp"
#include "record/agent_state.hpp"

namespace tovra::agent {

// One agent scan with the given grid intensity; the product's scan by default, fakes in tests.
using AgentScanRunner = std::function<framework::Task<AgentScanResult>(double grid)>;

inline constexpr double kFallbackGridIntensity = 386.0;
inline constexpr std::string_view kAgentRunCompleteEvent = "tovra:agentRunComplete";

// Whether `state` asks for a run at `now`: never for "manual"; otherwise once `last_run` lies 168
// ("weekly") or 24 whole hours back, or is absent or unreadable. A `last_run` more than a few
// minutes ahead of `now` (the clock was set back) is due too, rather than waiting until the clock
// catches up.
bool agent_run_due(const record::AgentState& state, std::chrono::system_clock::time_point now);

// The cached intensity when it is a positive, plausible number, else 386 with a
// "[agent-scheduler]" line.
double scheduler_grid_intensity(const record::AgentState& state);

// "0 g CO2", "184 g CO2", "2.50 kg CO2".
std::string format_co2_grams(double grams);
// "Found <n> opportunities, <CO2 text> discoverable".
std::string agent_run_notification_body(const AgentScanResult& result);

// Sends the result to every window; the framework's error text when it cannot.
std::expected<void, std::string> emit_agent_run_complete(framework::App& app,
                                                         const AgentScanResult& result);

// One pass: load the record, and when a run is due scan, record, notify and emit.
framework::Task<void> agent_scheduler_pass(std::shared_ptr<framework::App> app,
                                           AgentScanRunner scan);
// The agent scan of this machine, with its own steps.
framework::Task<AgentScanResult> run_scheduled_agent_scan(double grid);

// A pass at once, then one every 3600 s after the previous one ended; never ends.
framework::Task<void> agent_scheduler_loop(std::shared_ptr<framework::App> app,
                                           AgentScanRunner scan = run_scheduled_agent_scan);

}  // namespace tovra::agent
