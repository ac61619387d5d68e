// Known folders on Windows (SHGetKnownFolderPath, GetTempPathW): not written yet, so none is known.
#include "platform/known_folders.hpp"

namespace tovra::platform {

std::optional<std::filesystem::path> roaming_app_data_folder() {
  return std::nullopt;
}

std::optional<std::filesystem::path> local_app_data_folder() {
  return std::nullopt;
}

std::optional<std::filesystem::path> profile_folder() {
  return std::nullopt;
}

std::optional<std::filesystem::path> user_folder(UserFolder) {
  return std::nullopt;
}

std::optional<std::filesystem::path> temp_folder() {
  return std::nullopt;
}

std::optional<std::filesystem::path> cache_folder() {
  return std::nullopt;
}

TempFileRule temp_file_rule() {
  return TempFileRule::AnyFile;
}

FolderLayout folder_layout() {
  return FolderLayout::Windows;
}

}  // namespace tovra::platform
