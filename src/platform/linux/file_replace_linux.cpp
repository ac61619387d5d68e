#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/file_replace.hpp"

namespace tovra::platform {
namespace {

std::string system_error_text(int error) {
  return std::strerror(error);
}

}  // namespace

struct ExclusiveFileLock::Handle {
  explicit Handle(int fd) : fd(fd) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { ::close(fd); }  // closing releases the flock
  int fd;
};

ExclusiveFileLock::ExclusiveFileLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

std::expected<ExclusiveFileLock, std::string> ExclusiveFileLock::acquire(
    const std::filesystem::path& lock_path) {
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(system_error_text(error));
    }
  }
  return ExclusiveFileLock(std::make_unique<Handle>(fd));
}

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept = default;
ExclusiveFileLock::~ExclusiveFileLock() = default;

std::expected<void, std::string> replace_file_contents(const std::filesystem::path& path,
                                                       std::string_view bytes) {
  // A file without any write permission stands for a read-only file: renaming over it would
  // silently defeat that.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && (existing.st_mode & 0222) == 0)
    return std::unexpected(system_error_text(EACCES));
  static std::atomic<unsigned> counter{0};
  auto temp = path;
  temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  auto fail = [&](int error) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(system_error_text(error));
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(system_error_text(error));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(system_error_text(error));
  }
  return {};
}

}  // namespace tovra::platform
