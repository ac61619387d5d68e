#pragma once
// Which uninstall entries and Store packages the installed-apps list leaves out: nameless
// entries, updates, sub-components of Office, Windows, Python, the SDKs, .NET and the Visual C++
// runtimes, developer-tool fragments, dead entries, built-in, framework, resource and runtime
// packages, and the Edge WebView2 runtime. The collector applies the rules in the order below and
// stops at the first that matches.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "apps/installed_app.hpp"

namespace tovra::apps {

// R: uninstall entries; P: Store packages; W1: the final pass over the sorted list.
enum class HidingRule { R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, P1, P2, P3, P4, P5, P6, W1 };

// R1 to R9, which look at DisplayName alone (a missing name is the empty text). They run before
// any other value of the entry is read.
std::optional<HidingRule> registry_name_hiding_rule(std::string_view display_name);

// R5: "Python 3.12.1 Core Interpreter (64-bit)" and the other sub-parts of a Python install,
// given the lower-case name.
bool is_python_component(std::string_view lower_name);

// What R10 needs of an uninstall entry, with the install folder as derived (not trimmed).
struct UninstallEntryFacts {
  std::string_view install_folder;
  std::optional<std::uint32_t> estimated_size_kb;
  std::string_view uninstall_string;
  std::string_view display_icon;
};

// R10: an entry whose install folder is named but gone, and that has nothing else left to show
// for it (no size, no non-MSI uninstaller, no icon). An empty install folder is never stale.
bool is_stale_uninstall_entry(const UninstallEntryFacts& entry);

// Package names of the Windows App Runtime; a ".main." one is the runtime's own app.
inline constexpr std::array<std::string_view, 6> runtime_package_prefixes{
    "microsoft.windowsappruntime.",
    "microsoft.winappruntime.",
    "windowsappruntime.",
    "winappruntime.",
    "microsoftcorporationii.windowsappruntime.",
    "microsoftcorporationii.winappruntime."};

bool has_runtime_package_prefix(std::string_view lower_package_name);

// P1 to P5, from PackageRootFolder and the package's subkey name. P6 (no name could be resolved)
// belongs to the collector's name resolution.
std::optional<HidingRule> package_hiding_rule(std::string_view package_root_folder,
                                              std::string_view package_name);

// W1: removes every app installed under "\EdgeWebView\Application" (any case), keeping the order
// of the others.
void drop_edge_webview_entries(std::vector<InstalledApp>& apps);

}  // namespace tovra::apps
