// Known folders on Windows: SHGetKnownFolderPath for the user's folders, GetTempPathW for the
// temporary folder.
#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <mutex>

#include "platform/known_folders.hpp"

namespace tovra::platform {
namespace {

namespace fs = std::filesystem;

std::mutex g_redirect_mutex;
std::optional<KnownFolderRedirect> g_redirect;

std::optional<KnownFolderRedirect> current_redirect() {
  std::lock_guard lock(g_redirect_mutex);
  return g_redirect;
}

std::optional<fs::path> unless_empty(const fs::path& folder) {
  if (folder.empty()) return std::nullopt;
  return folder;
}

// The folder as the shell knows it for the current user; none when the call fails (the buffer
// is freed either way).
std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR text = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &text);
  std::optional<fs::path> folder;
  if (SUCCEEDED(result) && text != nullptr && *text != L'\0') folder = fs::path(text);
  ::CoTaskMemFree(text);
  return folder;
}

const wchar_t* default_name(UserFolder folder) {
  switch (folder) {
    case UserFolder::Desktop:
      return L"Desktop";
    case UserFolder::Documents:
      return L"Documents";
    case UserFolder::Downloads:
      return L"Downloads";
    case UserFolder::Music:
      return L"Music";
    case UserFolder::Pictures:
      return L"Pictures";
    case UserFolder::Videos:
      return L"Videos";
  }
  return L"";
}

REFKNOWNFOLDERID folder_id(UserFolder folder) {
  switch (folder) {
    case UserFolder::Desktop:
      return FOLDERID_Desktop;
    case UserFolder::Documents:
      return FOLDERID_Documents;
    case UserFolder::Downloads:
      return FOLDERID_Downloads;
    case UserFolder::Music:
      return FOLDERID_Music;
    case UserFolder::Pictures:
      return FOLDERID_Pictures;
    case UserFolder::Videos:
      return FOLDERID_Videos;
  }
  return FOLDERID_Profile;
}

}  // namespace

void redirect_known_folders(std::optional<KnownFolderRedirect> redirect) {
  std::lock_guard lock(g_redirect_mutex);
  g_redirect = std::move(redirect);
}

std::optional<fs::path> roaming_app_data_folder() {
  if (const auto redirect = current_redirect()) return unless_empty(redirect->roaming_app_data);
  return known_folder(FOLDERID_RoamingAppData);
}

std::optional<fs::path> local_app_data_folder() {
  if (const auto redirect = current_redirect()) return unless_empty(redirect->local_app_data);
  return known_folder(FOLDERID_LocalAppData);
}

std::optional<fs::path> profile_folder() {
  if (const auto redirect = current_redirect()) return unless_empty(redirect->profile);
  return known_folder(FOLDERID_Profile);
}

std::optional<fs::path> user_folder(UserFolder folder) {
  if (const auto redirect = current_redirect()) {
    if (redirect->profile.empty()) return std::nullopt;
    return redirect->profile / default_name(folder);
  }
  return known_folder(folder_id(folder));
}

std::optional<fs::path> temp_folder() {
  if (const auto redirect = current_redirect()) return unless_empty(redirect->temp);
  // The answer ends with a backslash; at most MAX_PATH + 1 characters and the terminator.
  wchar_t text[MAX_PATH + 2] = {};
  const DWORD length = ::GetTempPathW(static_cast<DWORD>(std::size(text)), text);
  if (length == 0 || length >= std::size(text)) return std::nullopt;
  std::wstring folder(text, length);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return fs::path(folder);
}

// The browsers' cache of rebuildable files.
std::optional<fs::path> cache_folder() {
  if (const auto redirect = current_redirect()) return unless_empty(redirect->cache);
  return known_folder(FOLDERID_InternetCache);
}

std::optional<fs::path> windows_folder() {
  return known_folder(FOLDERID_Windows);
}

// Windows refuses to delete a file that is open, so every file may be offered.
TempFileRule temp_file_rule() {
  return TempFileRule::AnyFile;
}

FolderLayout folder_layout() {
  return FolderLayout::Windows;
}

}  // namespace tovra::platform
