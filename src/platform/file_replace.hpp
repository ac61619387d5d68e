#pragma once
// Files that several threads and processes share: an exclusive lock held through a lock file, and
// a write that replaces a file whole so no reader ever sees half of it.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tovra::platform {

// An exclusive advisory lock on `lock_path` (created when missing), released on destruction.
// Blocks until the lock is free.
class ExclusiveFileLock {
 public:
  static std::expected<ExclusiveFileLock, std::string> acquire(
      const std::filesystem::path& lock_path);
  ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
  ExclusiveFileLock& operator=(ExclusiveFileLock&&) = delete;
  ~ExclusiveFileLock();

 private:
  // The open lock file, as the backend holds it.
  struct Handle;
  explicit ExclusiveFileLock(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and renames it over `path`.
// A target without any write permission is refused as read-only. The error is the system's
// description.
std::expected<void, std::string> replace_file_contents(const std::filesystem::path& path,
                                                       std::string_view bytes);

// Deletes the temporary files ("<name>.tmp-<process id>-<n>") that writers of `path` left beside
// it when they were ended mid-way, of processes no longer running; answers how many went. Call
// it while holding the file's lock, so no write of this process is under way.
std::size_t remove_abandoned_replacements(const std::filesystem::path& path);

}  // namespace tovra::platform
