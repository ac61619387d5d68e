// Lock files (LockFileEx) and whole-file replacement (a written-through temporary file moved over
// the target with MoveFileExW) on Windows.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/file_replace.hpp"
#include "platform/windows/system_error.hpp"

namespace tovra::platform {
namespace {

// A reader that has the target open without delete sharing blocks the move for a moment.
constexpr int kMoveAttempts = 50;
// The pause follows each blocked attempt, the last one too, so a target that stays blocked costs
// about 50 x 20 ms, one second, before the failure is returned.
constexpr auto kMoveRetryPause = std::chrono::milliseconds(20);

std::unexpected<std::string> failure(DWORD error) {
  return std::unexpected(windows::system_error_text(error));
}

// WriteFile takes a 32-bit count, so the bytes go out in pieces of at most 1 GiB; 2.5 GiB takes at
// least three calls. A call that writes nothing ends the loop as a failure, or it would never
// finish.
bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// Access denied can also be permanent; such a target is reported only after all the attempts.
bool transient(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION;
}

}  // namespace

// Owns an open file whose lock is already held, so it is built only after LockFileEx succeeds. The
// destructor must name the same range that was locked, offset zero and the maximum length, or the
// unlock fails. A copy would unlock and close the handle twice.
struct ExclusiveFileLock::Handle {
  explicit Handle(HANDLE file) : file(file) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    OVERLAPPED whole{};
    ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(file);
  }
  HANDLE file;
};

ExclusiveFileLock::ExclusiveFileLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

std::expected<ExclusiveFileLock, std::string> ExclusiveFileLock::acquire(
    const std::filesystem::path& lock_path) {
  // Every party opens the lock file with full sharing; the byte-range lock is what excludes.
  const HANDLE file = ::CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failure(::GetLastError());
  OVERLAPPED whole{};
  // Without LOCKFILE_FAIL_IMMEDIATELY this waits until the present holder lets go. The range may
  // reach past the end of the file, so an empty lock file works.
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    return failure(error);
  }
  return ExclusiveFileLock(std::make_unique<Handle>(file));
}

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&&) noexcept = default;
// Defined here because destroying the unique_ptr needs the complete Handle type. A moved-from lock
// holds null and releases nothing.
ExclusiveFileLock::~ExclusiveFileLock() = default;

std::expected<void, std::string> replace_file_contents(const std::filesystem::path& path,
                                                       std::string_view bytes) {
  // Moving over a read-only file would silently defeat its attribute.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return failure(ERROR_ACCESS_DENIED);

  static std::atomic<unsigned> counter{0};
  auto temp = path;
  // Process id and counter keep concurrent writers off each other's temporary file. It lies beside
  // the target because MoveFileExW, without MOVEFILE_COPY_ALLOWED, cannot move a file to another
  // volume.
  temp += L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
  const HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failure(::GetLastError());
  // The flush comes before the move, so the target's name is not given to contents that are still
  // unwritten.
  const bool written = write_all(file, bytes) && ::FlushFileBuffers(file);
  // Taken before CloseHandle and DeleteFileW, which may change the last error.
  const DWORD write_error = written ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(file);
  if (!written) {
    ::DeleteFileW(temp.c_str());
    return failure(write_error);
  }
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
    if (::MoveFileExW(temp.c_str(), path.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return {};
    error = ::GetLastError();
    if (!transient(error)) break;
    std::this_thread::sleep_for(kMoveRetryPause);
  }
  ::DeleteFileW(temp.c_str());
  return failure(error);
}

}  // namespace tovra::platform
