#include "files/scan_targets.hpp"

#include <cstdlib>

#include "core/environment.hpp"
#include "core/text.hpp"
#include "platform/known_folders.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::files {
namespace {

std::string folder_text(const std::optional<std::filesystem::path>& folder) {
  return folder ? text::decode_utf8_lossy(platform::utf8_from_path(*folder)) : std::string();
}

}  // namespace

ScanFolders windows_scan_folders(std::string_view home, std::optional<std::string_view> temp_env,
                                 std::string_view windows_folder) {
  const std::string h(home);
  const std::string local_temp = h + "\\AppData\\Local\\Temp";
  ScanFolders folders;
  folders.downloads = h + "\\Downloads";
  folders.desktop = h + "\\Desktop";
  folders.documents = h + "\\Documents";
  folders.music = h + "\\Music";
  folders.videos = h + "\\Videos";
  const bool usable_temp = temp_env && text::is_valid_utf8(*temp_env);
  folders.temp = {usable_temp ? std::string(*temp_env) : local_temp, local_temp};
  if (!windows_folder.empty()) folders.temp.push_back(std::string(windows_folder) + "\\Temp");
  folders.temp.push_back(h + "\\AppData\\Local\\Microsoft\\Windows\\INetCache");
  folders.app_data = {h + "\\AppData\\Local", h + "\\AppData\\Roaming"};
  folders.app_data_excluded = {local_temp};
  return folders;
}

ScanFolders freedesktop_scan_folders(const FreedesktopFolders& in) {
  ScanFolders folders;
  folders.downloads = in.downloads;
  folders.desktop = in.desktop;
  folders.documents = in.documents;
  folders.music = in.music;
  folders.videos = in.videos;
  folders.temp = {in.temp, in.cache};
  folders.app_data = {in.data, in.config};
  folders.app_data_excluded = folders.temp;
  // The home trash lies in the data folder; its items are the recycle-bin category already.
  if (!in.data.empty()) folders.app_data_excluded.push_back(in.data + "/Trash");
  return folders;
}

std::expected<ScanFolders, std::string> current_scan_folders() {
  const auto home = platform::profile_folder();
  if (!home) return std::unexpected(std::string("Cannot determine home directory"));
  const std::string h = text::decode_utf8_lossy(platform::utf8_from_path(*home));
  if (platform::folder_layout() == platform::FolderLayout::Windows) {
    const auto temp = core::environment_variable("TEMP");
    return windows_scan_folders(h, temp ? std::optional<std::string_view>(*temp) : std::nullopt,
                                folder_text(platform::windows_folder()));
  }
  using platform::UserFolder;
  return freedesktop_scan_folders({
      .downloads = folder_text(platform::user_folder(UserFolder::Downloads)),
      .desktop = folder_text(platform::user_folder(UserFolder::Desktop)),
      .documents = folder_text(platform::user_folder(UserFolder::Documents)),
      .music = folder_text(platform::user_folder(UserFolder::Music)),
      .videos = folder_text(platform::user_folder(UserFolder::Videos)),
      .temp = folder_text(platform::temp_folder()),
      .cache = folder_text(platform::cache_folder()),
      .data = folder_text(platform::local_app_data_folder()),
      .config = folder_text(platform::roaming_app_data_folder()),
  });
}

std::vector<ScanTarget> full_scan_targets(const ScanFolders& f) {
  return {
      {std::string(kRecycleBinCategory), {}, 0, 2},
      {"Downloads", {f.downloads}, 2, 5},
      {"Desktop", {f.desktop}, 5, 7},
      {std::string(kTempCategory), f.temp, 7, 15},
      {"Documents", {f.documents}, 15, 40},
      {"Music", {f.music}, 40, 45},
      {"Videos", {f.videos}, 45, 55},
      {std::string(kAppDataCategory), f.app_data, 55, 95},
  };
}

std::vector<ScanTarget> quick_scan_targets(const ScanFolders& f) {
  return {
      {std::string(kRecycleBinCategory), {}, 0, 5},
      {"Downloads", {f.downloads}, 5, 25},
      {"Desktop", {f.desktop}, 25, 35},
      {std::string(kTempCategory), f.temp, 35, 95},
  };
}

}  // namespace tovra::files
