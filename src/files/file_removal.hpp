#pragma once
// Removing what the user selected: to the recycle bin, permanently, or one item out of the bin.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::files {

// Each path is tried in order; the answer holds "<path>: <description>" for every path that
// failed, empty when all succeeded. Refused before anything is done with them: a path holding a
// NUL, a relative one (the host's working folder never decides which file goes), and one that is,
// lies in or holds the program's own data. The bin also refuses what already lies in it.
std::vector<std::string> trash_paths(const std::vector<std::string>& paths);
// Deletes files (and links) for good; a folder fails and stays.
std::vector<std::string> remove_paths(const std::vector<std::string>& paths);

// Deletes one item directly in the current user's recycle bin, then its record (whose failure is
// ignored). Anything else is refused with "Not a $R Recycle Bin entry: <path>", a path holding a
// NUL with "Invalid recycle bin path: ..." before anything else.
std::expected<void, std::string> remove_recycle_bin_item(std::string_view path);

}  // namespace tovra::files
