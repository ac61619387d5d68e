// The current user's recycle bin on Windows (the shell's file operation, the user's folder of
// "C:\$Recycle.Bin"): not written yet.
#include "platform/recycle_bin.hpp"
#include "platform/windows/not_available.hpp"

namespace tovra::platform {

std::vector<RecycleBinItem> list_recycle_bin() {
  return {};
}

std::expected<void, std::string> move_to_recycle_bin(const std::filesystem::path&) {
  return std::unexpected(windows::not_available());
}

std::optional<std::filesystem::path> recycle_bin_item_record(const std::filesystem::path&) {
  return std::nullopt;
}

std::expected<void, std::string> remove_single_file(const std::filesystem::path&) {
  return std::unexpected(windows::not_available());
}

}  // namespace tovra::platform
