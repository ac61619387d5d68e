// The current user's recycle bin on Windows: the user's folder (named after the account's SID) of
// "C:\$Recycle.Bin", read directly; items go in through the shell's file operation.
#include <windows.h>
// After windows.h.
#include <sddl.h>
#include <shellapi.h>

#include <cwctype>
#include <memory>

#include "core/path_text.hpp"
#include "platform/folder_listing.hpp"
#include "platform/recycle_bin.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows/file_time.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::platform {
namespace {

namespace fs = std::filesystem;

const fs::path kBinRoot = L"C:\\$Recycle.Bin";
constexpr std::wstring_view kBinFolderName = L"$Recycle.Bin";

// The current account's SID as text ("S-1-5-21-..."), which names its folder in every bin.
std::optional<std::string> current_user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::unique_ptr<std::byte[]> buffer(size > 0 ? new std::byte[size] : nullptr);
  std::optional<std::string> sid;
  if (buffer && ::GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
    wchar_t* text = nullptr;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.get());
    if (::ConvertSidToStringSidW(user->User.Sid, &text)) {
      sid = windows::utf8_from_wide(text);
      ::LocalFree(text);
    }
  }
  ::CloseHandle(token);
  return sid;
}

std::optional<fs::path> user_bin_folder() {
  static const std::optional<std::string> sid = current_user_sid();
  if (!sid || sid->empty()) return std::nullopt;
  return kBinRoot / windows::wide_from_utf8(*sid);
}

bool holds_nul(const fs::path& path) {
  return path.native().find(L'\0') != std::wstring::npos;
}

bool same_text_ignoring_case(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// True when `path` lies in the bin folder at the top of its volume, or is that folder.
bool lies_in_a_bin(const fs::path& path) {
  const fs::path below_root = path.relative_path();
  if (below_root.empty()) return false;
  return same_text_ignoring_case(below_root.begin()->native(), kBinFolderName);
}

}  // namespace

std::vector<RecycleBinItem> list_recycle_bin() {
  const auto folder = user_bin_folder();
  if (!folder) return {};
  return list_windows_recycle_bin(kBinRoot, utf8_from_path(folder->filename()));
}

std::optional<fs::path> recycle_bin_item_record(const fs::path& entry) {
  const auto folder = user_bin_folder();
  if (!folder || holds_nul(entry)) return std::nullopt;
  return windows_recycle_bin_item_record(entry, *folder);
}

std::expected<void, std::string> remove_single_file(const fs::path& path) {
  // The call would stop at the NUL and delete another file.
  if (holds_nul(path)) return std::unexpected(std::string(text::kNulInPath));
  const auto kind = windows::entry_kind(path);
  if (!kind) return std::unexpected(windows::system_error_text(::GetLastError()));
  if (windows::is_name_surrogate(kind->attributes, kind->reparse_tag) &&
      (kind->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // A link to a folder is removed as a folder entry; what it points to stays.
    if (::RemoveDirectoryW(path.c_str())) return {};
    return std::unexpected(windows::system_error_text(::GetLastError()));
  }
  if ((kind->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return std::unexpected(windows::system_error_text(ERROR_ACCESS_DENIED));
  if (::DeleteFileW(path.c_str())) return {};
  DWORD error = ::GetLastError();
  // Deleting for good includes files marked read-only.
  if (error == ERROR_ACCESS_DENIED && (kind->attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      ::SetFileAttributesW(path.c_str(), kind->attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    if (::DeleteFileW(path.c_str())) return {};
    error = ::GetLastError();
    ::SetFileAttributesW(path.c_str(), kind->attributes);
  }
  return std::unexpected(windows::system_error_text(error));
}

std::expected<void, std::string> remove_folder_tree(const fs::path& path) {
  if (holds_nul(path)) return std::unexpected(std::string(text::kNulInPath));
  const auto kind = windows::entry_kind(path);
  if (!kind) return std::unexpected(windows::system_error_text(::GetLastError()));
  const bool folder = (kind->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!folder || windows::is_name_surrogate(kind->attributes, kind->reparse_tag))
    return remove_single_file(path);
  std::vector<fs::path> inside;
  const bool listed = list_folder(path, [&](const FolderEntry& entry) {
    inside.push_back(path / path_from_utf8(entry.name));
    return true;
  });
  if (!listed) return std::unexpected(windows::system_error_text(::GetLastError()));
  for (const auto& entry : inside)
    if (auto removed = remove_folder_tree(entry); !removed) return removed;
  if (::RemoveDirectoryW(path.c_str())) return {};
  return std::unexpected(windows::system_error_text(::GetLastError()));
}

std::expected<void, std::string> move_to_recycle_bin(const fs::path& path) {
  if (holds_nul(path)) return std::unexpected(std::string(text::kNulInPath));
  // The shell reads wildcards in its list of paths: one would widen what is moved.
  if (path.native().find_first_of(L"*?") != std::wstring::npos)
    return std::unexpected(std::string("not a file or folder that can be moved to the trash"));
  if (!path.is_absolute()) return std::unexpected(std::string("not an absolute path"));
  std::wstring text = path.native();
  while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  const fs::path item(text);
  const fs::path name = item.filename();
  if (name.empty() || name == L"." || name == L"..")
    return std::unexpected(std::string("not a file or folder that can be moved to the trash"));
  const fs::path full = windows::final_path(item.parent_path()).value_or(item.parent_path()) / name;
  if (lies_in_a_bin(full)) return std::unexpected(std::string("already in the recycle bin"));
  if (!windows::entry_kind(full))
    return std::unexpected(windows::system_error_text(::GetLastError()));

  // The shell takes a list ended by an empty string.
  std::wstring from = full.native();
  from.push_back(L'\0');
  from.push_back(L'\0');
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  // Silent, no confirmation, to the bin, no error window, but the warning when an item would be
  // destroyed instead of recycled.
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR |
                     FOF_NOERRORUI | FOF_WANTNUKEWARNING;
  const int result = ::SHFileOperationW(&operation);
  if (operation.fAnyOperationsAborted)
    return std::unexpected(std::string("the move to the recycle bin was cancelled"));
  if (result != 0) return std::unexpected(windows::system_error_text(static_cast<DWORD>(result)));
  // The shell answers success for an item it skipped.
  if (windows::entry_kind(full)) return std::unexpected(std::string("the item was not moved"));
  return {};
}

}  // namespace tovra::platform
