#pragma once
// Which version of a file a parsed copy was made from, so stand-ins that read a file on every call
// can parse it once and reuse the copy until the file changes.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace tovra::platform {

struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;  // a file replaced by rename gets a new one
  off_t size = 0;
  long long modified_ns = 0;
  bool operator==(const FileVersion&) const = default;
};

inline std::optional<FileVersion> file_version(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileVersion{
      info.st_dev, info.st_ino, info.st_size,
      static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

// One parsed copy of one file. Callers take the version before reading the file, so a change
// made while they read is seen by the next call. A file changed within the last second is not
// kept: file systems stamp times coarsely, and a second change in the same tick, keeping the size,
// would otherwise go unseen.
template <typename T>
class ParsedFileCache {
 public:
  std::shared_ptr<const T> find(const std::filesystem::path& path, const FileVersion& version) {
    std::lock_guard guard(mutex_);
    return path == path_ && version == version_ ? value_ : nullptr;
  }
  void keep(const std::filesystem::path& path, const FileVersion& version,
            std::shared_ptr<const T> value) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (now - version.modified_ns < 1'000'000'000LL) return;
    std::lock_guard guard(mutex_);
    path_ = path;
    version_ = version;
    value_ = std::move(value);
  }

 private:
  std::mutex mutex_;
  std::filesystem::path path_;
  FileVersion version_;
  std::shared_ptr<const T> value_;
};

}  // namespace tovra::platform
