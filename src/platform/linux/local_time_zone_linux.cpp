/*
 * Asks the C library for the local zone's offset from UTC at one moment, or nullopt when that
 * fails.
 */
#include <ctime>

#include "core/local_time_zone.hpp"

namespace tovra::core {

std::optional<std::chrono::seconds> local_utc_offset(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return std::chrono::seconds(tm.tm_gmtoff);
}

}  // namespace tovra::core
