#pragma once
// Whether a folder lies on a file system the kernel makes up on the fly (process and device
// tables, control files): walking one for files to clean up offers files that are no one's data,
// and some of them never end or block when read.
#include <filesystem>

namespace tovra::platform {

// True for a folder on such a file system (on Linux /proc, /sys, cgroups, debug and trace file
// systems ...); false for a real one and where the system cannot tell. Windows has none.
bool is_pseudo_file_system(const std::filesystem::path& folder);

}  // namespace tovra::platform
