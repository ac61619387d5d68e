/*
 * Finds how far local time is from UTC at a given Unix time by converting that instant to local
 * time and subtracting. A time out of range or a failing system call gives no value.
 */
#include <windows.h>

#include "core/local_time_zone.hpp"

namespace tovra::core {
namespace {

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;
constexpr std::int64_t kTicksPerSecond = 10000000;

std::int64_t ticks_of(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

}  // namespace

std::optional<std::chrono::seconds> local_utc_offset(std::int64_t unix_seconds) {
  // Keeps the product and sum below from overflowing and the ticks from going below zero, which is
  // 1601-01-01.
  if (unix_seconds < -kUnixEpochTicks / kTicksPerSecond ||
      unix_seconds > (INT64_MAX - kUnixEpochTicks) / kTicksPerSecond)
    return std::nullopt;
  const auto utc_ticks =
      static_cast<std::uint64_t>(unix_seconds * kTicksPerSecond + kUnixEpochTicks);
  const FILETIME utc_file{static_cast<DWORD>(utc_ticks & 0xFFFFFFFFu),
                          static_cast<DWORD>(utc_ticks >> 32)};
  SYSTEMTIME utc{}, local{};
  if (!::FileTimeToSystemTime(&utc_file, &utc)) return std::nullopt;
  // The zone in force at that instant, with the year's own daylight-saving rules. Through the
  // year's rules rather than SystemTimeToTzSpecificLocalTimeEx, which wine does not provide.
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  TIME_ZONE_INFORMATION year_rules{};
  if (::GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ||
      !::GetTimeZoneInformationForYear(utc.wYear, &zone, &year_rules))
    return std::nullopt;
  if (!::SystemTimeToTzSpecificLocalTime(&year_rules, &utc, &local)) return std::nullopt;
  FILETIME local_file{};
  if (!::SystemTimeToFileTime(&local, &local_file)) return std::nullopt;
  // Both counts are read on the same scale, so their difference is the offset: one hour ahead of
  // UTC gives 36000000000 ticks, thus 3600 seconds, and zones behind UTC give a negative result.
  return std::chrono::seconds((ticks_of(local_file) - static_cast<std::int64_t>(utc_ticks)) /
                              kTicksPerSecond);
}

}  // namespace tovra::core
