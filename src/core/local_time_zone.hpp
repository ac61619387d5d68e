#pragma once
// The machine's local time zone, as the system's zone rules give it.
#include <chrono>
#include <cstdint>
#include <optional>

namespace tovra::core {

// The local zone's offset from UTC at the Unix time `unix_seconds` (daylight saving included), or
// none when the system cannot tell for that instant.
std::optional<std::chrono::seconds> local_utc_offset(std::int64_t unix_seconds);

}  // namespace tovra::core
