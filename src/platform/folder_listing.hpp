#pragma once
// Listing one folder for size walks: each entry's kind and size without a second look at it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::platform {

enum class FolderEntryKind {
  File,  // anything that is neither a folder nor a link; it has a size
  Folder,
  Link,  // a symbolic link or junction (a name-surrogate reparse point on Windows)
};

struct FolderEntry {
  std::string_view name;
  FolderEntryKind kind = FolderEntryKind::File;
  std::uint64_t size = 0;  // bytes, for files only
};

// Calls `visit` for each entry of `folder` that can be read ("." and ".." excluded), in the
// system's listing order, until `visit` answers false. False when the folder cannot be listed.
bool list_folder(const std::filesystem::path& folder,
                 const std::function<bool(const FolderEntry&)>& visit);

// What `path` itself is, a link not followed; none when it cannot be read. (The standard
// library's link checks see no links on Windows, so portable code asks here.)
std::optional<FolderEntryKind> entry_kind(const std::filesystem::path& path);

// `path` as the system reaches it: every link and "." or ".." step of its existing part resolved,
// the rest appended as written; the path as written when nothing of it can be read.
std::filesystem::path resolve_links(const std::filesystem::path& path);

// The entry's last write (links followed) in whole seconds since 1970, rounded down; none when it
// cannot be read.
std::optional<std::int64_t> last_write_unix_seconds(const std::filesystem::path& path);

// When a file or folder last changed (links followed), in a unit of the backend's own; nothing
// when it cannot be read. Only compared for equality.
std::optional<std::int64_t> modification_stamp(const std::filesystem::path& path);

}  // namespace tovra::platform
