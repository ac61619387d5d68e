#include "apps/apps_audit.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "apps/app_list_rules.hpp"
#include "apps/command_line.hpp"
#include "apps/hiding_rules.hpp"
#include "apps/install_date.hpp"
#include "apps/registry_values.hpp"
#include "apps/store_packages.hpp"
#include "apps/text_steps.hpp"

namespace tovra::apps {
namespace {

using platform::RegistryHive;
using platform::RegistryKey;

constexpr std::array<std::pair<RegistryHive, std::string_view>, 3> kUninstallRoots{{
    {RegistryHive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {RegistryHive::LocalMachine,
     "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {RegistryHive::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
}};

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// The length of the root: a drive ("C:") and the separators right after it.
std::size_t root_length(std::string_view path) {
  std::size_t n = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    n = 2;
  while (n < path.size() && is_separator(path[n])) ++n;
  return n;
}

// An icon reference "path,index": the path without an index made of digits and "-" signs.
std::string_view icon_path(std::string_view icon) {
  const auto comma = icon.rfind(',');
  if (comma == std::string_view::npos) return icon;
  const auto index = detail::trim(icon.substr(comma + 1));
  const bool is_index = std::all_of(index.begin(), index.end(),
                                    [](char c) { return detail::is_ascii_digit(c) || c == '-'; });
  return is_index ? detail::trim(icon.substr(0, comma)) : icon;
}

// The install folder of an entry whose InstallLocation is blank: beside the uninstaller (not
// msiexec), else beside the icon; empty when neither names one.
std::string derive_install_folder(std::string_view uninstall_string,
                                  std::string_view display_icon) {
  if (const auto exe = exe_path_from_command(uninstall_string)) {
    if (auto folder = parent_dir_string(*exe); !folder.empty()) return folder;
  }
  const auto icon = detail::trim(display_icon);
  if (icon.empty()) return {};
  auto path = icon_path(icon);
  while (!path.empty() && path.front() == '"') path.remove_prefix(1);
  while (!path.empty() && path.back() == '"') path.remove_suffix(1);
  path = detail::trim(path);
  return path.empty() ? std::string() : parent_dir_string(path);
}

// One uninstall entry through the hiding rules into the list.
void add_uninstall_entry(RegistryHive hive, std::string_view root, const std::string& subkey,
                         DedupedAppList& list, FolderSizeCache& sizes) {
  const auto key = RegistryKey::open(hive, std::string(root) + "\\" + subkey);
  if (!key) return;
  const auto display_name = read_registry_text(*key, "DisplayName");
  if (registry_name_hiding_rule(display_name)) return;

  InstalledApp app;
  app.version = read_registry_text(*key, "DisplayVersion");
  app.publisher = read_registry_text(*key, "Publisher");
  app.install_date = read_registry_text(*key, "InstallDate");
  const auto estimated_size = read_registry_dword(*key, "EstimatedSize");
  app.install_location = read_registry_text(*key, "InstallLocation");
  app.uninstall_string = read_registry_text(*key, "UninstallString");
  const auto display_icon = read_registry_text(*key, "DisplayIcon");

  if (detail::is_blank(app.install_location)) {
    if (auto derived = derive_install_folder(app.uninstall_string, display_icon); !derived.empty())
      app.install_location = std::move(derived);
  }
  const auto& folder = app.install_location;
  if (is_stale_uninstall_entry({folder, estimated_size, app.uninstall_string, display_icon}))
    return;

  app.app_kind = registry_app_kind(display_name, app.uninstall_string);
  if (estimated_size.value_or(0) != 0) {
    app.size_kb = *estimated_size;
  } else if (!detail::is_blank(folder)) {
    app.size_kb = sizes.dir_size_capped(folder);
  }
  if (detail::is_blank(app.install_date) && !detail::is_blank(folder))
    app.install_date = format_install_date(folder);
  app.name = normalize_app_display_name(display_name, app.publisher, "");
  list.add(std::move(app));
}

}  // namespace

std::vector<InstalledApp> collect_installed_apps() {
  static FolderSizeCache sizes;
  return collect_installed_apps(sizes);
}

std::vector<InstalledApp> collect_installed_apps(FolderSizeCache& sizes) {
  DedupedAppList list;
  for (const auto& [hive, path] : kUninstallRoots) {
    const auto root = RegistryKey::open(hive, path);
    if (!root) continue;
    const auto subkeys = root->subkey_names();
    if (!subkeys) continue;
    for (const auto& subkey : *subkeys) add_uninstall_entry(hive, path, subkey, list, sizes);
  }
  add_store_packages(list, sizes);
  sizes.end_round();
  auto apps = std::move(list).take();
  sort_apps_by_name(apps);
  drop_edge_webview_entries(apps);
  return apps;
}

std::string parent_dir_string(std::string_view path) {
  const auto root = root_length(path);
  auto rest = path.substr(root);
  std::size_t end = rest.size();
  while (end > 0 && !is_separator(rest[end - 1])) --end;  // drop the last component
  while (end > 0 && is_separator(rest[end - 1])) --end;   // and the separators before it
  if (rest.empty()) return std::string(path);             // a root is its own parent
  return std::string(path.substr(0, root + end));
}

}  // namespace tovra::apps
