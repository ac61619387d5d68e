#pragma once
// How the machine spent the past week (on, asleep, off), whether fast startup is taken to be in
// use, and what standby drew in the week and would draw in a year.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "device/event_log.hpp"

namespace tovra::device {

struct SleepHibernateStats {
  double total_sleep_hours = 0;
  double total_shutdown_hours = 0;
  double total_active_hours = 0;
  bool fast_startup_detected = false;
  double estimated_sleep_energy_kwh = 0;
  double estimated_sleep_co2_grams = 0;
  double estimated_yearly_waste_kwh = 0;
  double estimated_yearly_waste_co2_kg = 0;
  bool operator==(const SleepHibernateStats&) const = default;
};

// What the walk over the week's events found; spans are measured on the local wall clock.
struct PowerWeek {
  long long active_seconds = 0;
  long long sleep_seconds = 0;
  unsigned sleep_events = 0;
  bool shutdown_seen = false;
  bool operator==(const PowerWeek&) const = default;
};

// Boots and wakes open an active span, sleeps close it and open a sleep span that the next boot or
// wake closes, shutdowns close the active span; spans still open run to `now`. Records whose time
// or identifier does not read are skipped.
PowerWeek walk_power_events(const std::vector<EventEntry>& events, const core::LocalDateTime& now);

// The hours on the local wall clock from one week (604,800 s) before now to now: 168, or 167 or
// 169 across a change of daylight-saving time.
double wall_clock_week_hours(const core::Clock& clock);

// The registry tool's report counts as fast startup set when it holds "0x1" anywhere.
bool hiberboot_enabled_in(std::string_view reg_output);
// Asks the registry tool; not set when it cannot be run.
bool query_hiberboot_enabled();

// The record from the walk, the week's hours and the registry value.
SleepHibernateStats sleep_stats_from(const PowerWeek& week, double week_hours,
                                     bool hiberboot_enabled);

// Queries the event log and the registry; the error is "Failed to query event log: " and the
// system's text when PowerShell could not be run.
std::expected<SleepHibernateStats, std::string> read_sleep_hibernate_stats();
json::Ordered sleep_hibernate_stats_to_json(const SleepHibernateStats& stats);

}  // namespace tovra::device
