#include <windows.h>

#include "platform/windows/file_time.hpp"

namespace tovra::platform::windows {

std::optional<EntryTimes> entry_times(const std::filesystem::path& path) {
  // No access right beyond attributes, and backup semantics so folders open too.
  const HANDLE handle = ::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  FILETIME created{}, accessed{}, written{};
  const bool read = ::GetFileTime(handle, &created, &accessed, &written);
  ::CloseHandle(handle);
  if (!read) return std::nullopt;
  return EntryTimes{file_time_value(created.dwHighDateTime, created.dwLowDateTime),
                    file_time_value(written.dwHighDateTime, written.dwLowDateTime)};
}

std::optional<EntryKind> entry_kind(const std::filesystem::path& path) {
  // A search pattern would match other entries; no name holds these characters.
  if (path.native().find_first_of(L"*?") != std::wstring::npos) return std::nullopt;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A drive root cannot be searched for by name; its attributes still tell what it is.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return EntryKind{attributes, 0};
  }
  ::FindClose(search);
  const bool reparse = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return EntryKind{found.dwFileAttributes, reparse ? found.dwReserved0 : 0};
}

}  // namespace tovra::platform::windows
