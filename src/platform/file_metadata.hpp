#pragma once
// What a directory listing tells about one entry on Windows (attribute bits, size, last write),
// read for a path without following it when it is a link.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tovra::platform {

// Windows file attribute bits that keep an entry out of the user's sight.
inline constexpr std::uint32_t kFileAttributeHidden = 0x2;
inline constexpr std::uint32_t kFileAttributeSystem = 0x4;

struct FileMetadata {
  std::uint64_t size = 0;  // a file's length in bytes
  // Last write in whole seconds since 1970-01-01 UTC, rounded down; absent when unknown.
  std::optional<std::int64_t> modified_unix;
};

// The entry's size and last write, or none when they cannot be read (gone, no access).
std::optional<FileMetadata> read_file_metadata(const std::filesystem::path& path);

// The entry's FILE_ATTRIBUTE_* bits, or none when they cannot be read. This backend finds them
// only where a Windows volume keeps them (the NTFS driver's attribute word); elsewhere an entry
// has none set.
std::optional<std::uint32_t> read_file_attributes(const std::filesystem::path& path);

}  // namespace tovra::platform
