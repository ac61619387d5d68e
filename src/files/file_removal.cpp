#include "files/file_removal.hpp"

#include <filesystem>
#include <optional>

#include "core/path_text.hpp"
#include "files/own_data.hpp"
#include "platform/folder_listing.hpp"
#include "platform/recycle_bin.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::files {
namespace fs = std::filesystem;

namespace {

// Why `path` is not to be touched at all, decided before anything is done with it.
std::optional<std::string> refusal(const std::string& path, const OwnData& own_data) {
  if (text::holds_nul(path)) return std::string(text::kNulInPath);
  if (!platform::path_from_utf8(path).is_absolute()) return "not an absolute path";
  if (own_data.reached_by_removal(path)) return std::string(kOwnDataRefusal);
  return std::nullopt;
}

template <typename Action>
std::vector<std::string> failures_of(const std::vector<std::string>& paths, Action action) {
  const OwnData own_data;
  std::vector<std::string> failures;
  for (const auto& path : paths) {
    const auto refused = refusal(path, own_data);
    std::expected<void, std::string> outcome =
        refused ? std::unexpected(*refused) : action(platform::path_from_utf8(path));
    if (!outcome) failures.push_back(path + ": " + outcome.error());
  }
  return failures;
}

// `path` without trailing separators.
fs::path trimmed(std::string_view path) {
  std::string text(path);
  while (text.size() > 1 &&
         (text.back() == '/' || text.back() == static_cast<char>(fs::path::preferred_separator)))
    text.pop_back();
  return platform::path_from_utf8(text);
}

// False for a root, an empty path or one that ends in a "." or ".." step.
bool has_last_component(const fs::path& path) {
  const auto name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::vector<std::string> trash_paths(const std::vector<std::string>& paths) {
  return failures_of(paths, platform::move_to_recycle_bin);
}

std::vector<std::string> remove_paths(const std::vector<std::string>& paths) {
  return failures_of(paths, platform::remove_single_file);
}

std::expected<void, std::string> remove_recycle_bin_item(std::string_view path) {
  if (text::holds_nul(path))
    return std::unexpected("Invalid recycle bin path: " + std::string(text::kNulInPath));
  const fs::path item = trimmed(path);
  if (!has_last_component(item)) return std::unexpected(std::string("Invalid recycle bin path"));
  const auto record = platform::recycle_bin_item_record(item);
  if (!record) return std::unexpected("Not a $R Recycle Bin entry: " + std::string(path));

  // The entry itself, not what a link in the bin points to.
  const auto kind = platform::entry_kind(item);
  if (!kind) {
    std::error_code ec;
    (void)fs::symlink_status(item, ec);
    return std::unexpected(
        "Stat failed: " +
        (ec ? ec.message() : std::make_error_code(std::errc::no_such_file_or_directory).message()));
  }
  if (*kind == platform::FolderEntryKind::Folder) {
    if (auto removed = platform::remove_folder_tree(item); !removed)
      return std::unexpected("remove_dir_all failed: " + removed.error());
  } else if (auto removed = platform::remove_single_file(item); !removed) {
    return std::unexpected("remove_file failed: " + removed.error());
  }
  (void)platform::remove_single_file(*record);
  return {};
}

}  // namespace tovra::files
