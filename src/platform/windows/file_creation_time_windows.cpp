// File creation times on Windows: NTFS keeps one for every entry.
#include "platform/file_creation_time.hpp"
#include "platform/windows/file_time.hpp"

namespace tovra::platform {

std::optional<std::chrono::sys_seconds> file_creation_time(const std::filesystem::path& path) {
  const auto times = windows::entry_times(path);
  if (!times) return std::nullopt;
  // A file system without creation times reports zero; the last write stands in, as elsewhere.
  const std::int64_t when = times->created != 0 ? times->created : times->last_write;
  return std::chrono::sys_seconds(std::chrono::seconds(windows::unix_seconds_from_file_time(when)));
}

}  // namespace tovra::platform
