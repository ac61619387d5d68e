/*
 * Makes symbolic links and sets file times through the Win32 API. A link that cannot be made is
 * reported as false, so that a test can react, while a time that cannot be set throws with the
 * system's error code.
 */
#include <windows.h>

#include <system_error>

#include "support/file_helpers.hpp"

namespace tovra::testing {

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // Windows stores in the link itself whether it names a folder, so the target has to exist
  // already to get a folder link.
  if (std::filesystem::is_directory(target)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  // Older systems refuse the unprivileged flag itself.
  const bool made =
      ::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) ||
      ::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                            flags & ~DWORD{SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE});
  if (!made) return false;
  // Wine answers success but leaves an entry whose attributes cannot be read: no usable link.
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return true;
  // A folder link goes with RemoveDirectoryW, which refuses a file link; that one is left to
  // DeleteFileW.
  if (!::RemoveDirectoryW(link.c_str())) ::DeleteFileW(link.c_str());
  return false;
}

void set_last_write_time(const std::filesystem::path& path, std::int64_t unix_seconds) {
  // Backup semantics let a folder be opened too, and the reparse flag opens a link itself rather
  // than its target.
  const HANDLE handle = ::CreateFileW(
      path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "open " + path.string());
  // FILETIME counts 100 ns steps from 1601, so second 0 becomes 116444736000000000 and second 1
  // becomes 116444736010000000.
  const auto value = static_cast<std::uint64_t>(unix_seconds * 10000000 + 116444736000000000);
  const FILETIME written{static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(value >> 32)};
  const bool set = ::SetFileTime(handle, nullptr, nullptr, &written);
  // The error is read before CloseHandle, which could overwrite it.
  const DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  if (!set)
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            "SetFileTime " + path.string());
}

}  // namespace tovra::testing
