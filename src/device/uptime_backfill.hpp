#pragma once
// Fills the days of the last week that have no snapshot file from the System event log's start,
// shutdown, sleep and wake records.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "device/event_log.hpp"

namespace tovra::device {

// A stretch of time during which the machine was on; start strictly before end.
struct OnPeriod {
  std::chrono::sys_seconds start;
  std::chrono::sys_seconds end;
  bool operator==(const OnPeriod&) const = default;
};

// The on-periods the events tell (times read in `clock`'s zone), up to `now`: starts and wakes
// open a period, sleeps and shutdowns close it; a lone shutdown first closes a period open since
// the week began; a start with nothing after it runs to now unless it is 49 hours old or more.
std::vector<OnPeriod> on_periods_from_events(const std::vector<EventEntry>& events,
                                             const core::Clock& clock,
                                             std::chrono::sys_seconds now);

// Hours on during local day `day` (to `now` for the day of `now`), 0 to 24, two decimals.
double uptime_hours_of_day(const std::vector<OnPeriod>& periods,
                           const std::chrono::year_month_day& day, const core::Clock& clock,
                           std::chrono::sys_seconds now);

// Queries the event log, then writes a snapshot of each day of the week (today included) that has
// no file, or only a full-day file this backfill wrote, and was on; answers the files written.
// Such a full-day file of a day the log, answering with events, no longer shows on is removed.
// Nothing is touched when the query cannot run.
std::expected<std::uint32_t, std::string> backfill_uptime_from_event_log();

}  // namespace tovra::device
