#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/known_folders.hpp"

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
      return under_profile("XDG_DESKTOP_DIR", "Desktop");
    case UserFolder::Documents:
      return under_profile("XDG_DOCUMENTS_DIR", "Documents");
    case UserFolder::Downloads:
      return under_profile("XDG_DOWNLOAD_DIR", "Downloads");
    case UserFolder::Music:
      return under_profile("XDG_MUSIC_DIR", "Music");
    case UserFolder::Pictures:
      return under_profile("XDG_PICTURES_DIR", "Pictures");
    case UserFolder::Videos:
      return under_profile("XDG_VIDEOS_DIR", "Videos");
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

FolderLayout folder_layout() {
  return FolderLayout::Freedesktop;
}

}  // namespace tovra::platform
