#pragma once
// Windows file times (100-nanosecond units since 1601-01-01 UTC) and the entry facts shared by
// the listing, metadata and recycle-bin code.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tovra::platform::windows {

// 1970-01-01 in file-time units.
inline constexpr std::int64_t kUnixEpochFileTime = 116444736000000000;
inline constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;

inline std::int64_t file_time_value(std::uint32_t high, std::uint32_t low) {
  return static_cast<std::int64_t>((std::uint64_t{high} << 32) | low);
}

// Whole seconds since 1970, rounded down (towards the past for times before 1970).
inline std::int64_t unix_seconds_from_file_time(std::int64_t file_time) {
  const std::int64_t since = file_time - kUnixEpochFileTime;
  std::int64_t seconds = since / kFileTimeUnitsPerSecond;
  if (since % kFileTimeUnitsPerSecond < 0) --seconds;
  return seconds;
}

// A symbolic link or junction: a reparse point whose tag has the name-surrogate bit.
inline bool is_name_surrogate(std::uint32_t attributes, std::uint32_t reparse_tag) {
  constexpr std::uint32_t kReparsePoint = 0x400;
  constexpr std::uint32_t kNameSurrogate = 0x20000000;
  return (attributes & kReparsePoint) != 0 && (reparse_tag & kNameSurrogate) != 0;
}

struct EntryTimes {
  std::int64_t created = 0;  // file-time units
  std::int64_t last_write = 0;
};

// The entry's times with links followed; none when it cannot be opened.
std::optional<EntryTimes> entry_times(const std::filesystem::path& path);

// The entry's own attributes and reparse tag, the entry itself when it is a link; none when it
// cannot be read.
struct EntryKind {
  std::uint32_t attributes = 0;
  std::uint32_t reparse_tag = 0;
};
std::optional<EntryKind> entry_kind(const std::filesystem::path& path);

// The path as the file system resolves it (links and short names followed, without the "\\?\"
// prefix); none when it cannot be opened.
std::optional<std::filesystem::path> final_path(const std::filesystem::path& path);

}  // namespace tovra::platform::windows
