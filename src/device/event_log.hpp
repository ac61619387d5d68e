#pragma once
// The System event log as the event-query scripts print it: one record per event, its local time
// and its identifier. Shared by the uptime backfill and the sleep statistics.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"

namespace tovra::device {

struct EventEntry {
  std::string time;  // local "yyyy-MM-ddTHH:mm:ss"
  std::uint32_t event_id = 0;
  bool operator==(const EventEntry&) const = default;
};

// An object ("Time"/"time", "EventId"/"event_id", each exactly once, other keys skipped) or an
// array of the two values in order; errors name "struct EventEntry".
json::Result<EventEntry> event_entry_from_json(const json::Value& value);

// A script's trimmed output: nothing or "null" is no events; a JSON array of records, else one
// record (PowerShell prints a lone event as an object); anything else, one unreadable record of
// an array included, is no events.
std::vector<EventEntry> parse_event_entries(std::string_view output);

// Reads exactly "%Y-%m-%dT%H:%M:%S" (no fraction, no offset) as a valid local date and time.
std::optional<core::LocalDateTime> parse_event_time(std::string_view text);

// Whether the event script leaves out a sleep that a wake follows within 10 s, with that wake.
enum class ShortSleeps { Drop, Keep };

// The event-query script: starts (6005, and 12 of Kernel-General), shutdowns (6006), sleeps (42)
// and wakes (107 of Kernel-Power) of the last 7 days, each as "Time" and "EventId", sorted by time
// and printed as compact JSON (nothing when there is none).
std::string power_events_script(ShortSleeps short_sleeps);

// Runs an event-query script and answers its events; the error is "Failed to query event log: "
// and the system's text when PowerShell could not be run.
std::expected<std::vector<EventEntry>, std::string> query_event_log(std::string_view script);

}  // namespace tovra::device
