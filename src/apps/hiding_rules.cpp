#include "apps/hiding_rules.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "apps/command_line.hpp"
#include "apps/text_steps.hpp"
#include "core/text_case.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::apps {
namespace {

using detail::contains_any;
using detail::equals_any;
using detail::starts_with_any;

constexpr std::array<std::string_view, 10> kClassicPatterns{
    "click-to-run",          "officepushnotifications",
    "actionsserver",         "local ai manager for microsoft 365",
    "engagement framework",  "widgets platform",
    "web experience pack",   "udk package",
    "adobe refresh manager", "universal general midi"};

constexpr std::array<std::string_view, 14> kSdkPartPatterns{
    "sdk desktop headers", "sdk desktop libs",      "sdk desktop tools",
    "sdk arm desktop",     "sdk arm additions",     "sdk arm redistributables",
    "sdk modern",          "sdk directx",           "sdk eula",
    "sdk facade",          "sdk for windows store", "sdk redistributables",
    "sdk signing tools",   "sdk contracts"};

constexpr std::array<std::string_view, 7> kSdkPrefixes{"windows desktop extension sdk",
                                                       "windows mobile extension sdk",
                                                       "windows iot extension sdk",
                                                       "windows team extension sdk",
                                                       "windows app certification kit",
                                                       "universal crt",
                                                       "winrt intellisense"};

constexpr std::array<std::string_view, 3> kDotNetPrefixes{
    "microsoft .net host -", "microsoft .net host fx resolver -", "microsoft .net runtime -"};

constexpr std::array<std::string_view, 3> kVisualCppRuntimeParts{
    "additional runtime", "minimum runtime", "debug runtime"};

constexpr std::array<std::string_view, 8> kDeveloperToolPrefixes{
    "application verifier",
    "kits configuration installer",
    "msi development tools",
    "vs_filetracker",
    "vcpp_crt.redist",
    "winappdeploy",
    "microsoft visual studio setup configuration",
    "microsoft visual studio setup wmi provider"};

constexpr std::array<std::string_view, 10> kPythonComponents{
    "test suite",       "add to path",          "executables",     "documentation",
    "pip bootstrap",    "tcl/tk support",       "utility scripts", "core interpreter",
    "standard library", "development libraries"};

constexpr std::array<std::string_view, 27> kInternalPackagePrefixes{
    "microsoft.office.actionsserver",
    "microsoft.officepushnotificationsutility",
    "microsoft.officepushnotificationutility",
    "microsoft.localaimanagerformicrosoft365",
    "microsoftwindows.client.webexperience",
    "microsoft.startexperiencesapp",
    "microsoft.storepurchaseapp",
    "microsoft.windowsstore.engagement",
    "microsoft.xboxspeechtotextoverlay",
    "microsoftwindows.widgetsplatformruntime",
    "microsoft.widgetsplatformruntime",
    "microsoft.windowsadvancedsettings",
    "microsoft.microsoftedgeforgamebar",
    "microsoft.gethelp",
    "aimgr",
    "microsoft.onedrivesync",
    "microsoft.getstarted",
    "microsoft.rawimageextension",
    "microsoft.heifimageextension",
    "microsoft.hevcvideoextension",
    "microsoft.vp9videoextensions",
    "microsoft.webpimageextension",
    "microsoft.yourphone",
    "microsoft.visualstudiocode",
    "microsoft.sechealthui",
    "microsoft.windows.devhome",
    "microsoft.xboxidentityprovider"};

constexpr std::array<std::string_view, 6> kFrameworkPackagePrefixes{
    "microsoft.ui.xaml.",
    "microsoft.vclibs.",
    "microsoft.net.native.",
    "microsoft.services.store.engagement",
    "microsoft.desktopappinstaller",
    "microsoft.xboxgameoverlay"};

constexpr std::array<std::string_view, 6> kResourceMarkers{
    "_scale-", "_language-", "_split.scale-", "_split.language-", "_resources_", ".resources_"};

bool hidden_as_update(std::string_view lower) {
  const bool update = lower.find("update") != std::string_view::npos;
  return update && lower.find("updater") == std::string_view::npos &&
         lower.find("microsoft update health") == std::string_view::npos;
}

bool has(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// Exists and is reachable, links followed.
bool metadata_readable(std::string_view path) {
  std::error_code ec;
  const auto status = std::filesystem::status(platform::path_from_utf8(path), ec);
  return !ec && std::filesystem::exists(status);
}

}  // namespace

bool is_python_component(std::string_view lower) {
  if (!lower.starts_with("python ")) return false;
  const auto rest = lower.substr(7);
  const auto space = rest.find(' ');
  if (space == std::string_view::npos || space == 0) return false;
  const auto version = rest.substr(0, space);
  if (!detail::is_version_word(version) || std::count(version.begin(), version.end(), '.') < 2)
    return false;
  auto component = detail::trim(rest.substr(space + 1));
  if (const auto open = component.rfind(" (");
      open != std::string_view::npos && component.ends_with(')')) {
    const auto inside = component.substr(open + 2, component.size() - open - 3);
    if (detail::is_bitness_label(inside, 4)) component = detail::trim(component.substr(0, open));
  }
  return equals_any(component, kPythonComponents);
}

std::optional<HidingRule> registry_name_hiding_rule(std::string_view display_name) {
  if (display_name.empty()) return HidingRule::R1;
  const auto lower = text::to_lower(display_name);
  if (has(lower, "update") && has(lower, "kb")) return HidingRule::R2;
  if (contains_any(lower, kClassicPatterns) || hidden_as_update(lower)) return HidingRule::R3;
  if (detail::trim(lower) == "windows sdk") return HidingRule::R4;
  if (is_python_component(lower)) return HidingRule::R5;
  if (contains_any(lower, kSdkPartPatterns) || starts_with_any(lower, kSdkPrefixes))
    return HidingRule::R6;
  if (starts_with_any(lower, kDotNetPrefixes)) return HidingRule::R7;
  if (has(lower, "visual c++") && contains_any(lower, kVisualCppRuntimeParts))
    return HidingRule::R8;
  if (starts_with_any(lower, kDeveloperToolPrefixes)) return HidingRule::R9;
  return std::nullopt;
}

bool is_stale_uninstall_entry(const UninstallEntryFacts& entry) {
  return !entry.install_folder.empty() && !metadata_readable(entry.install_folder) &&
         entry.estimated_size_kb.value_or(0) == 0 &&
         !exe_path_from_command(entry.uninstall_string) && detail::is_blank(entry.display_icon);
}

bool has_runtime_package_prefix(std::string_view lower_package_name) {
  return starts_with_any(lower_package_name, runtime_package_prefixes);
}

std::optional<HidingRule> package_hiding_rule(std::string_view package_root_folder,
                                              std::string_view package_name) {
  const auto folder = text::to_lower(package_root_folder);
  const auto name = text::to_lower(package_name);
  if (folder.starts_with("c:\\windows\\systemapps\\")) return HidingRule::P1;
  if (starts_with_any(name, kInternalPackagePrefixes)) return HidingRule::P2;
  if (starts_with_any(name, kFrameworkPackagePrefixes)) return HidingRule::P3;
  if (contains_any(name, kResourceMarkers)) return HidingRule::P4;
  if (has_runtime_package_prefix(name) && !has(name, ".main.")) return HidingRule::P5;
  return std::nullopt;
}

void drop_edge_webview_entries(std::vector<InstalledApp>& apps) {
  std::erase_if(apps, [](const InstalledApp& app) {
    return has(text::to_lower(app.install_location), "\\edgewebview\\application");
  });
}

}  // namespace tovra::apps
