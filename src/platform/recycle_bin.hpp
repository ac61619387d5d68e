#pragma once
// The current user's recycle bin: what lies in it, moving an item into it, and which paths are
// its items. On Windows it is the user's folder of "C:\$Recycle.Bin" ("$R" entries with their
// "$I" records); on this backend the freedesktop home trash ("files" with "info/*.trashinfo").
// Only the current user's bin is ever listed or emptied.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::platform {

struct RecycleBinItem {
  // The item as it lies in the bin; what removal takes.
  std::filesystem::path entry;
  // Its name before it was deleted (bytes as the record held them); the entry's own name when
  // the record is missing or unreadable.
  std::string original_name;
  // A file's length; for a folder, the lengths of all files inside it, links not followed.
  std::uint64_t size = 0;
  // The entry's last-write time in Unix seconds; absent before 1970 or when unreadable.
  std::optional<std::int64_t> last_write_unix;

  bool operator==(const RecycleBinItem&) const = default;
};

// ---- Backend ----

// The items of the current user's bin, in listing order; empty when there is no bin.
std::vector<RecycleBinItem> list_recycle_bin();

// Moves `path` (absolute; a file, folder or link) into the recycle bin of its volume, keeping its
// original location so it can be restored. What already lies in that bin (an item, its record, the
// bin itself) is refused with "already in the recycle bin". The error is the description that
// follows the path in a failure text.
std::expected<void, std::string> move_to_recycle_bin(const std::filesystem::path& path);

// The record beside a bin item ("$I..." or "info/<name>.trashinfo"), or none when `entry` is not
// an item directly in the current user's bin. Decided from the path alone, without following it.
std::optional<std::filesystem::path> recycle_bin_item_record(const std::filesystem::path& entry);

// Deletes one file or link (never a folder, not even an empty one); the error is the system's
// description.
std::expected<void, std::string> remove_single_file(const std::filesystem::path& path);

// Deletes `path` and, for a folder, everything inside it; a link anywhere in it is removed as a
// link and never followed. What was deleted before a failure stays deleted; the error is the
// system's description.
std::expected<void, std::string> remove_folder_tree(const std::filesystem::path& path);

// ---- The layouts, readable on any system ----

// The items of one user's folder of a Windows recycle bin: `root` is the bin
// ("C:\$Recycle.Bin") and `user_folder` the name of the user's folder in it (the account's SID).
// Other users' folders are never read.
std::vector<RecycleBinItem> list_windows_recycle_bin(const std::filesystem::path& root,
                                                     std::string_view user_folder);
// The "$I" record of `entry` when it is a "$R" entry directly in `user_bin_folder`.
std::optional<std::filesystem::path> windows_recycle_bin_item_record(
    const std::filesystem::path& entry, const std::filesystem::path& user_bin_folder);
// The UTF-16 little-endian code units of an information record from byte 28 on, up to the first
// zero unit (or the end); a last odd byte is ignored.
std::u16string read_utf16_field(std::span<const std::uint8_t> bytes_from_28);

// The items of a freedesktop trash folder ("files" and "info" inside `trash`).
std::vector<RecycleBinItem> list_freedesktop_trash(const std::filesystem::path& trash);
// The record of `entry` when it lies directly in `trash`/files.
std::optional<std::filesystem::path> freedesktop_trash_item_record(
    const std::filesystem::path& entry, const std::filesystem::path& trash);
// The original path that a .trashinfo text records (percent escapes decoded), or none.
std::optional<std::string> trash_info_original_path(std::string_view trashinfo);
// The .trashinfo text for an item from `original` (absolute, or relative to its volume's top
// folder) deleted at the local time `deletion_date` ("YYYY-MM-DDThh:mm:ss").
std::string trash_info_text(std::string_view original, std::string_view deletion_date);

// The total length of the files under `folder` at any depth; links are neither entered nor
// counted, unreadable parts count nothing.
std::uint64_t folder_tree_size(const std::filesystem::path& folder);

}  // namespace tovra::platform
