// Folder listings on Windows: FindFirstFileExW gives each entry's kind and size in one pass.
#include <windows.h>

#include "platform/folder_listing.hpp"
#include "platform/windows/file_time.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::platform {

// Returns true once the search has opened, also when visit stops it early by returning false.
bool list_folder(const std::filesystem::path& folder,
                 const std::function<bool(const FolderEntry&)>& visit) {
  std::wstring pattern = folder.native();
  // Wildcards in the folder's own name would turn the search into one over other entries.
  if (pattern.empty() || pattern.find_first_of(L"*?") != std::wstring::npos) return false;
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
  // An empty drive root has no "." or ".." entry, so finding no file there is an empty listing and
  // not a failure.
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring_view wide_name(found.cFileName);
    // In a do-while loop, continue goes to the condition, so the search still moves on.
    if (wide_name == L"." || wide_name == L"..") continue;
    const std::string name = windows::utf8_from_wide(wide_name);
    FolderEntry entry{.name = name};
    const bool reparse = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Tested before the folder attribute because a junction carries both. Reparse points without
    // the name-surrogate bit go on as ordinary folders or files.
    if (windows::is_name_surrogate(found.dwFileAttributes, reparse ? found.dwReserved0 : 0)) {
      entry.kind = FolderEntryKind::Link;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      entry.kind = FolderEntryKind::Folder;
    } else {
      entry.size = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    }
    if (!visit(entry)) break;
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return true;
}

// Raw file-time units, finer than the whole seconds of last_write_unix_seconds.
std::optional<std::int64_t> modification_stamp(const std::filesystem::path& path) {
  const auto times = windows::entry_times(path);
  if (!times) return std::nullopt;
  return times->last_write;
}

}  // namespace tovra::platform

namespace tovra::platform {

std::optional<FolderEntryKind> entry_kind(const std::filesystem::path& path) {
  const auto kind = windows::entry_kind(path);
  if (!kind) return std::nullopt;
  if (windows::is_name_surrogate(kind->attributes, kind->reparse_tag)) return FolderEntryKind::Link;
  if ((kind->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FolderEntryKind::Folder;
  return FolderEntryKind::File;
}

// Moves names from the end of the path into rest until the remainder can be opened. If C:\link
// leads to D:\data and holds no "new", C:\link\new\a.txt fails twice, then C:\link resolves and
// the result is D:\data\new\a.txt.
std::filesystem::path resolve_links(const std::filesystem::path& path) {
  // The longest part that exists is resolved by the file system; the rest cannot hold a link.
  const std::filesystem::path whole = path.lexically_normal();
  std::filesystem::path existing = whole;
  std::filesystem::path rest;
  while (!existing.empty()) {
    if (auto resolved = windows::final_path(existing))
      return rest.empty() ? *resolved : (*resolved / rest).lexically_normal();
    // A root is its own parent, so without this stop an absent drive would loop forever.
    if (!existing.has_relative_path()) break;
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
  // Nothing could be opened, so the path goes back as given, not normalized.
  return path;
}

std::optional<std::int64_t> last_write_unix_seconds(const std::filesystem::path& path) {
  const auto times = windows::entry_times(path);
  if (!times) return std::nullopt;
  return windows::unix_seconds_from_file_time(times->last_write);
}

}  // namespace tovra::platform
