#include "apps/store_packages.hpp"

#include <optional>
#include <vector>

#include "apps/appx_manifest.hpp"
#include "apps/appx_packages.hpp"
#include "apps/command_line.hpp"
#include "apps/hiding_rules.hpp"
#include "apps/install_date.hpp"
#include "apps/registry_values.hpp"
#include "apps/text_steps.hpp"
#include "platform/indirect_strings.hpp"
#include "platform/registry.hpp"

namespace tovra::apps {
namespace {

using platform::RegistryHive;
using platform::RegistryKey;

constexpr std::string_view kRepository =
    "Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\"
    "Repository\\Packages";

std::optional<std::string> usable_name(std::string text) {
  if (detail::is_blank(text) || is_indirect_resource_string(text)) return std::nullopt;
  return text;
}

// One package's values, with its manifest read once and only when a layer needs it.
class Package {
 public:
  Package(std::string full_name, const RegistryKey& key)
      : full_name_(std::move(full_name)),
        key_(key),
        root_folder_(read_registry_text(key, "PackageRootFolder")),
        folder_name_(path_file_name(root_folder_)) {}

  const std::string& full_name() const { return full_name_; }
  const std::string& root_folder() const { return root_folder_; }

  // The registry's name, the resource loader, the manifest's VisualElements, then the table of
  // inbox packages; empty when every layer fails.
  std::string display_name() {
    const auto registry_name = read_registry_text(key_, "DisplayName");
    if (!detail::is_blank(registry_name) && !is_indirect_resource_string(registry_name))
      return registry_name;
    if (const auto* manifest = this->manifest()) {
      if (is_indirect_resource_string(registry_name) && !folder_name_.empty()) {
        if (auto name = resolve(detail::trim(registry_name))) return *name;
      }
      for (const auto& value : manifest->visual_elements_display_names()) {
        if (detail::is_blank(value)) continue;
        if (!is_indirect_resource_string(value)) return value;
        if (folder_name_.empty()) continue;
        if (auto name = resolve(value)) return *name;
      }
    }
    if (folder_name_.empty()) return {};
    return is_inbox_appx_package(folder_name_).value_or("");
  }

  std::string publisher() {
    for (const auto* name : {"DisplayPublisher", "Publisher"}) {
      if (auto text = read_registry_text(key_, name); !text.empty()) return text;
    }
    const auto* manifest = this->manifest();
    if (!manifest) return {};
    if (const auto shown = manifest->publisher_display_name()) {
      const auto text = std::string(detail::trim(*shown));
      if (!text.empty() && !is_indirect_resource_string(text)) return text;
      if (!text.empty()) {
        if (auto resolved = usable_name(load_indirect_string(text, folder_name_))) return *resolved;
      }
    }
    return parse_cn(manifest->identity_publisher().value_or(""));
  }

 private:
  const AppxManifest* manifest() {
    if (!manifest_read_) {
      manifest_read_ = true;
      manifest_ = AppxManifest::load(root_folder_);
    }
    return manifest_ ? &*manifest_ : nullptr;
  }

  std::optional<std::string> resolve(std::string_view raw) const {
    return resolve_appx_display_name(raw, folder_name_, load_indirect_string);
  }

  std::string full_name_;
  const RegistryKey& key_;
  std::string root_folder_;
  std::string folder_name_;
  bool manifest_read_ = false;
  std::optional<AppxManifest> manifest_;
};

void add_package(const std::string& full_name, DedupedAppList& list, FolderSizeCache& sizes) {
  const auto key =
      RegistryKey::open(RegistryHive::CurrentUser, std::string(kRepository) + "\\" + full_name);
  if (!key) return;
  Package package(full_name, *key);
  const auto& folder = package.root_folder();
  if (package_hiding_rule(folder, full_name)) return;
  const auto display_name = package.display_name();
  if (detail::is_blank(display_name)) return;  // no layer named it

  InstalledApp app;
  app.publisher = package.publisher();
  app.version = read_registry_text(*key, "Version");
  app.size_kb = sizes.dir_size_capped(folder);
  app.install_date = format_install_date(folder);
  app.install_location = folder;
  app.uninstall_string = package_settings_link(full_name);
  app.is_msix_uninstall = true;
  app.app_kind = package_app_kind(full_name, folder);
  app.name = normalize_app_display_name(display_name, app.publisher, full_name);
  list.add(std::move(app));
}

}  // namespace

void add_store_packages(DedupedAppList& list, FolderSizeCache& sizes) {
  const auto repository = RegistryKey::open(RegistryHive::CurrentUser, kRepository);
  if (!repository) return;
  const auto names = repository->subkey_names();
  if (!names) return;
  for (const auto& name : *names) add_package(name, list, sizes);
}

std::string load_indirect_string(std::string_view resource, std::string_view package_full_name) {
  if (detail::is_blank(resource) || detail::is_blank(package_full_name)) return {};
  std::string source = "@{";
  source += package_full_name;
  source += '?';
  source += resource;
  source += '}';
  return platform::load_shell_indirect_string(source);
}

std::string parse_cn(std::string_view distinguished_name) {
  const auto at = distinguished_name.find("CN=");
  if (at == std::string_view::npos) return {};
  auto rest = distinguished_name.substr(at + 3);
  const auto trimmed = detail::trim(rest);
  if (trimmed.empty()) return {};
  rest = rest.substr(static_cast<std::size_t>(trimmed.data() - rest.data()));  // leading blanks
  if (rest.front() == '"') {
    const auto close = rest.find('"', 1);
    if (close == std::string_view::npos) return {};
    return std::string(detail::trim(rest.substr(1, close - 1)));
  }
  return std::string(detail::trim(rest.substr(0, rest.find(','))));
}

std::string path_file_name(std::string_view path) {
  auto trimmed = detail::trim(path);
  while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/'))
    trimmed.remove_suffix(1);
  return std::string(windows_file_name(trimmed));
}

std::string package_settings_link(std::string_view full_name) {
  constexpr std::string_view kPlain = "ms-settings:appsfeatures";
  if (detail::trim(full_name).empty()) return std::string(kPlain);
  const auto first_end = full_name.find('_');
  if (first_end == std::string_view::npos) return std::string(kPlain);
  const auto first = full_name.substr(0, first_end);
  const auto last = full_name.substr(full_name.rfind('_') + 1);
  if (first.empty() || last.empty()) return std::string(kPlain);
  return std::string(kPlain) + "?activationSource=SMI-App-" + std::string(first) + "_" +
         std::string(last);
}

}  // namespace tovra::apps
