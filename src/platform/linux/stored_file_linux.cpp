/*
 * Opens a path once and makes its checks on that descriptor, so the file checked is the file read
 * even if the path is replaced meanwhile. Size and type are checked before read_to_end pulls in
 * the bytes. The limit goes to read_to_end too, because a reported size can be 0 or out of date.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/stored_file.hpp"

namespace tovra::platform {
namespace {

using namespace stored_file_detail;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, StoredFileError> read_stored_file(const std::filesystem::path& path,
                                                             std::uint64_t max_bytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    // Saved at once, since later calls may overwrite errno. ENOTDIR, a path that runs through a
    // plain file, counts as Missing like ENOENT; EACCES, for example, gives Unreadable.
    const int error = errno;
    const auto fault = error == ENOENT || error == ENOTDIR ? StoredFileFault::Missing
                                                           : StoredFileFault::Unreadable;
    return failure(fault, std::strerror(error));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0)
    return failure(StoredFileFault::Unreadable, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return not_regular();
  if (info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) > max_bytes)
    return too_large(max_bytes);
  return read_to_end(
      max_bytes, [&](char* buffer, std::size_t size) -> std::expected<std::size_t, std::string> {
        for (;;) {
          const ssize_t n = ::read(file.get(), buffer, size);
          // A result of 0 is passed on as the end of the file; a read interrupted by a signal is
          // tried again.
          if (n >= 0) return static_cast<std::size_t>(n);
          if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
        }
      });
}

}  // namespace tovra::platform
