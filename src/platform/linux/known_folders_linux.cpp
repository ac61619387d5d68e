#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/known_folders.hpp"
#include "platform/stored_file.hpp"

namespace tovra::platform {
namespace {

// Like the XDG base-directory rules: a variable counts only when it holds an absolute path.
std::optional<std::filesystem::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> home_from_passwd() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

// One value of user-dirs.dirs: "$HOME/<path>" or "/<path>" in double quotes, with a backslash
// escaping the next character. A value naming the home itself disables that folder.
enum class UserDirValue { Missing, Disabled };
using UserDir = std::variant<UserDirValue, std::filesystem::path>;

UserDir parse_user_dir_value(std::string_view value, const std::filesystem::path& home) {
  if (!value.starts_with('"')) return UserDirValue::Missing;
  std::string text;
  bool closed = false;
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      text += value[++i];
    } else if (value[i] == '"') {
      closed = true;
      break;
    } else {
      text += value[i];
    }
  }
  if (!closed) return UserDirValue::Missing;
  std::filesystem::path path;
  if (text.starts_with("$HOME") && (text.size() == 5 || text[5] == '/')) {
    std::string rest = text.substr(5);
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (rest.empty()) return UserDirValue::Disabled;
    path = home / rest;
  } else if (text.starts_with('/')) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    path = text;
  } else {
    return UserDirValue::Missing;
  }
  if (path.lexically_normal() == home.lexically_normal()) return UserDirValue::Disabled;
  return path;
}

// The folder that the user's dirs file (<config home>/user-dirs.dirs, written by the desktop's
// xdg-user-dirs, names localised) gives for `key`, as the freedesktop convention reads it.
UserDir user_dir_from_file(std::string_view key) {
  const auto home = profile_folder();
  const auto config = roaming_app_data_folder();
  if (!home || !config) return UserDirValue::Missing;
  // A few lines; anything else at that path (a FIFO, a device, a huge file) names no folder.
  const auto text = read_stored_file(*config / "user-dirs.dirs", 64 * 1024);
  UserDir found = UserDirValue::Missing;
  if (!text) return found;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(key) || rest.substr(key.size()).find('=') != 0) continue;
    found = parse_user_dir_value(rest.substr(key.size() + 1), *home);  // the last one counts
  }
  return found;
}

// XDG_<NAME>_DIR from the environment when set, then from the user's dirs file, else
// <profile>/<default_name>.
std::optional<std::filesystem::path> user_dir(const char* key, const char* default_name) {
  if (auto path = absolute_from_env(key)) return path;
  const auto from_file = user_dir_from_file(key);
  if (const auto* path = std::get_if<std::filesystem::path>(&from_file)) return *path;
  if (from_file == UserDir(UserDirValue::Disabled)) return std::nullopt;
  if (auto home = profile_folder()) return *home / default_name;
  return std::nullopt;
}

std::optional<std::filesystem::path> under_profile(const char* env_name, const char* relative) {
  if (auto path = absolute_from_env(env_name)) return path;
  if (auto home = profile_folder()) return *home / relative;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> profile_folder() {
  if (auto home = absolute_from_env("HOME")) return home;
  return home_from_passwd();
}

std::optional<std::filesystem::path> roaming_app_data_folder() {
  return under_profile("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> local_app_data_folder() {
  return under_profile("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> user_folder(UserFolder folder) {
  switch (folder) {
    case UserFolder::Desktop:
      return user_dir("XDG_DESKTOP_DIR", "Desktop");
    case UserFolder::Documents:
      return user_dir("XDG_DOCUMENTS_DIR", "Documents");
    case UserFolder::Downloads:
      return user_dir("XDG_DOWNLOAD_DIR", "Downloads");
    case UserFolder::Music:
      return user_dir("XDG_MUSIC_DIR", "Music");
    case UserFolder::Pictures:
      return user_dir("XDG_PICTURES_DIR", "Pictures");
    case UserFolder::Videos:
      return user_dir("XDG_VIDEOS_DIR", "Videos");
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> temp_folder() {
  if (auto path = absolute_from_env("TMPDIR")) return path;
  return std::filesystem::path("/tmp");
}

std::optional<std::filesystem::path> cache_folder() {
  return under_profile("XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> windows_folder() {
  return std::nullopt;
}

TempFileRule temp_file_rule() {
  return TempFileRule::OwnSettledFiles;
}

FolderLayout folder_layout() {
  return FolderLayout::Freedesktop;
}

// The environment says where every folder lies; tests set it.
void redirect_known_folders(std::optional<KnownFolderRedirect>) {}

}  // namespace tovra::platform
