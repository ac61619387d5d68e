#pragma once
// Store (AppX/MSIX) package helpers: unresolved resource names, their resolution through the
// system's resource loader, the display names of packages that ship with Windows, and the
// executable a package's manifest declares.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::apps {

// True while a display name is still a resource reference ("ms-resource:...", "@{...}", or
// anything holding "?ms-resource://"), compared trimmed and in lower case.
bool is_indirect_resource_string(std::string_view text);

// The system's resource loader: (resource, package full name) to the text it names, or the empty
// text when it cannot tell. The collector passes its platform seam.
using IndirectStringLoader =
    std::function<std::string(std::string_view resource, std::string_view package_full_name)>;

// Resolves a package's raw display name: first as it is, then, for "ms-resource:Name" that does
// not already name the "resources/" path, as "ms-resource:Resources/Name". Nothing when neither
// gives a non-blank text that is no longer a resource reference.
std::optional<std::string> resolve_appx_display_name(std::string_view raw,
                                                     std::string_view package_full_name,
                                                     const IndirectStringLoader& load);

// The display name of a package that ships with Windows, from a built-in table of package-name
// prefixes (compared in lower case; the first row that fits wins).
std::optional<std::string> is_inbox_appx_package(std::string_view package_name);

// The executable that the first application of the package's AppxManifest.xml declares, as the
// package folder (without trailing separators), "\" and the manifest's relative path. Nothing for
// a blank folder, a manifest that cannot be read or parsed, or no usable Executable attribute.
std::optional<std::string> read_appx_manifest_executable(std::string_view package_folder);

}  // namespace tovra::apps
