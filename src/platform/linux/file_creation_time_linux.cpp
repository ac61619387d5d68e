#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file_creation_time.hpp"

namespace tovra::platform {

std::optional<std::chrono::sys_seconds> file_creation_time(const std::filesystem::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
    return std::nullopt;
  const auto& when = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
  return std::chrono::sys_seconds(std::chrono::seconds(when.tv_sec));
}

}  // namespace tovra::platform
