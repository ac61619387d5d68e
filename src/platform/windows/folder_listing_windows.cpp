// Folder listings on Windows (FindFirstFileExW): not written yet.
#include "platform/folder_listing.hpp"

namespace tovra::platform {

bool list_folder(const std::filesystem::path&, const std::function<bool(const FolderEntry&)>&) {
  return false;
}

std::optional<std::int64_t> modification_stamp(const std::filesystem::path&) {
  return std::nullopt;
}

}  // namespace tovra::platform
