#pragma once
// The current user's recycle bin as file records, for the scan's junk category and the agent.
#include <vector>

#include "files/file_info.hpp"
#include "platform/recycle_bin.hpp"

namespace tovra::files {

// One record per item: the entry's path, the name it had before it was deleted, its size, and the
// UTC date of its last write ("Unknown" without one). Never fails; blocks while it reads the disk.
std::vector<FileInfo> list_recycle_bin_items();

FileInfo recycle_bin_item_to_file_info(const platform::RecycleBinItem& item);

}  // namespace tovra::files
