#pragma once
// Today's snapshot: memory, hours on today and the processes holding more than 10 MB, measured
// through three PowerShell queries and written to today's file.
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "device/daily_snapshot.hpp"

namespace tovra::device {

// mg of CO2 per MB of working set per day.
inline constexpr double kCo2MgPerMbDay = 18.0;

// What the walk of the process list gathers for one process name.
struct AppTally {
  std::string product_name;
  double memory_mb = 0;
  double cpu_seconds = 0;
  std::uint32_t count = 0;
};

// Keyed by the process name, compared exactly.
using AppTallies = std::map<std::string, AppTally>;

// One AppSnapshot per tally, in the map's order, rounded as stored.
std::vector<AppSnapshot> collect_app_snapshots(const AppTallies& tallies, double co2_factor);

// The raw answers of the three queries (trimmed standard output).
struct SnapshotQueries {
  std::string memory;
  std::string hours;
  std::string processes;
};

// Builds the record from the query answers, dated and timed by `clock`.
DailySnapshot build_daily_snapshot(const SnapshotQueries& answers, const core::Clock& clock);

// "2026-03-29T09:30:00.5+02:00": the instant in the clock's zone, with the local offset and a
// fraction of 3, 6 or 9 digits only when it is not zero.
std::string rfc3339_local(std::chrono::system_clock::time_point at, const core::Clock& clock);

// Runs the queries, writes today's file and answers "Snapshot saved for <date>", or an error text.
std::expected<std::string, std::string> write_daily_snapshot();

}  // namespace tovra::device
