#pragma once
// The Store (MSIX/AppX) packages registered for the current user, as installed apps: a display
// name from the registry, the resource loader, the manifest or the table of inbox packages; a
// publisher; size and date from the package folder; a link to the package in the apps settings.
#include <string>
#include <string_view>

#include "apps/app_list_rules.hpp"
#include "apps/dir_size.hpp"

namespace tovra::apps {

// Adds every package that no rule hides to `list`, in registry order.
void add_store_packages(DedupedAppList& list, FolderSizeCache& sizes);

// The shell's resource loader for package `package_full_name`; empty when either is blank or the
// loader fails.
std::string load_indirect_string(std::string_view resource, std::string_view package_full_name);

// The common name of a distinguished name: "CN=Example, O=..." gives "Example", a quoted name
// is taken whole; empty when there is none.
std::string parse_cn(std::string_view distinguished_name);

// The last component of a folder path, trailing separators ignored (the package full name).
std::string path_file_name(std::string_view path);

// "ms-settings:appsfeatures?activationSource=SMI-App-<name>_<publisher id>" from a package full
// name, or the plain apps settings page when the name has no such parts.
std::string package_settings_link(std::string_view package_full_name);

}  // namespace tovra::apps
