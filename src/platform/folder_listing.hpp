#pragma once
// Listing one folder for size walks: each entry's kind and size without a second look at it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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

// When a file or folder last changed (links followed), in a unit of the backend's own; nothing
// when it cannot be read. Only compared for equality.
std::optional<std::int64_t> modification_stamp(const std::filesystem::path& path);

}  // namespace tovra::platform
