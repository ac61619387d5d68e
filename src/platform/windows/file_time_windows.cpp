/*
 * Answers questions about one path: its times, its kind and its resolved name. The times and the
 * resolved name come from a handle opened with links followed, so they describe the target, while
 * the kind comes from the directory entry and describes the link itself. Each function closes its
 * handle before judging the result, and reports failure as an empty optional.
 */
#include <windows.h>

#include <string>

#include "platform/windows/file_time.hpp"

namespace tovra::platform::windows {

std::optional<EntryTimes> entry_times(const std::filesystem::path& path) {
  // No access right beyond attributes, and backup semantics so folders open too.
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
  const HANDLE search =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A drive root cannot be searched for by name; its attributes still tell what it is.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return EntryKind{attributes, 0};
  }
  ::FindClose(search);
  // dwReserved0 holds a reparse tag only when this attribute is set; otherwise its content means
  // nothing and zero is passed on.
  const bool reparse = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return EntryKind{found.dwFileAttributes, reparse ? found.dwReserved0 : 0};
}

std::optional<std::filesystem::path> final_path(const std::filesystem::path& folder) {
  const HANDLE handle = ::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring text(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // A buffer that is too small yields the size needed instead of the length written, so one larger
  // buffer is tried.
  if (length >= text.size()) {
    text.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  ::CloseHandle(handle);
  // Covers both a failed call and a path that grew again between the two calls.
  if (length == 0 || length >= text.size()) return std::nullopt;
  text.resize(length);
  // The longer prefix must be tested first: \\?\UNC\server\share becomes \\server\share, while
  // dropping only four characters would leave UNC\server\share. A drive path such as \\?\C:\data
  // becomes C:\data.
  if (text.starts_with(L"\\\\?\\UNC\\"))
    text = L"\\\\" + text.substr(8);
  else if (text.starts_with(L"\\\\?\\"))
    text = text.substr(4);
  return std::filesystem::path(text);
}

}  // namespace tovra::platform::windows
