#pragma once
// The installed-apps collector: the programs of the three uninstall roots of the registry, then
// the Store packages, with system parts, sub-components and dead entries hidden, duplicates
// merged and the list in name order.
#include <string>
#include <string_view>
#include <vector>

#include "apps/dir_size.hpp"
#include "apps/installed_app.hpp"

namespace tovra::apps {

// The list the apps page shows, usage fields at their starting values. Never fails: a root, key
// or value that cannot be read is skipped. Folder sizes are remembered between calls.
std::vector<InstalledApp> collect_installed_apps();
// The same with the caller's memory of folder sizes; each call ends one round of it.
std::vector<InstalledApp> collect_installed_apps(FolderSizeCache& sizes);

// The parent folder of a Windows or POSIX path ("\" and "/" both separate): the path without its
// last component and the separators before it, the root kept ("C:\x" gives "C:\"); the empty
// text for a bare file name.
std::string parent_dir_string(std::string_view path);

}  // namespace tovra::apps
