#pragma once
// The user's known folders. Each is absent when the system cannot say where it is.
#include <filesystem>
#include <optional>

namespace tovra::platform {

enum class UserFolder { Desktop, Documents, Downloads, Music, Pictures, Videos };

// Roaming application data (XDG_CONFIG_HOME, else ~/.config on this backend).
std::optional<std::filesystem::path> roaming_app_data_folder();
// Local application data (XDG_DATA_HOME, else ~/.local/share on this backend).
std::optional<std::filesystem::path> local_app_data_folder();
// The user's profile (home) folder.
std::optional<std::filesystem::path> profile_folder();
// Desktop, Documents, Downloads, ... On this backend: XDG_<NAME>_DIR from the environment, else
// from user-dirs.dirs in the configuration home (where desktops keep localised names), else
// <profile>/<Name>; none when that file disables the folder by naming the home itself.
std::optional<std::filesystem::path> user_folder(UserFolder folder);
// The temporary folder (TMPDIR, else /tmp on this backend).
std::optional<std::filesystem::path> temp_folder();
// The user's cache of rebuildable files (XDG_CACHE_HOME, else ~/.cache on this backend).
std::optional<std::filesystem::path> cache_folder();
// The Windows folder, as the system names it (it need not be C:\Windows); none on this backend.
std::optional<std::filesystem::path> windows_folder();

// Which files of the temporary folders cleaning may offer. Windows will not delete a file that is
// in use, so any file may be offered there. This backend deletes files in use, so only the user's
// own regular files left unchanged for a day, never the lock and pid files programs keep there.
enum class TempFileRule { AnyFile, OwnSettledFiles };
TempFileRule temp_file_rule();

// How the user's folders are laid out, for features that name folders the way the system does.
enum class FolderLayout { Windows, Freedesktop };
FolderLayout folder_layout();

// Tests keep the program out of the user's real folders. This backend follows the environment,
// which tests set; a backend that asks the system alone answers from a redirect while one is set:
// the user folders (Desktop, ...) then lie under its profile. Every folder left empty is unknown.
struct KnownFolderRedirect {
  std::filesystem::path roaming_app_data;
  std::filesystem::path local_app_data;
  std::filesystem::path profile;
  std::filesystem::path temp;
  std::filesystem::path cache;
};
// Sets (or, with none, clears) the redirect for the whole process.
void redirect_known_folders(std::optional<KnownFolderRedirect> redirect);

}  // namespace tovra::platform
