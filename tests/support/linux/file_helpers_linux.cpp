#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>

#include "support/file_helpers.hpp"

namespace tovra::testing {

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::filesystem::create_symlink(target, link);
  return true;
}

void set_last_write_time(const std::filesystem::path& path, std::int64_t unix_seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(unix_seconds), 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::system_error(errno, std::generic_category(), "utimensat " + path.string());
}

}  // namespace tovra::testing
