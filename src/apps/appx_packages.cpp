#include "apps/appx_packages.hpp"

#include <array>
#include <utility>

#include "apps/appx_manifest.hpp"
#include "apps/text_steps.hpp"
#include "core/text.hpp"
#include "core/text_case.hpp"

namespace tovra::apps {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 42> kInboxAppxPackages{{
    {"Microsoft.WindowsCalculator", "Calculator"},
    {"Microsoft.ScreenSketch", "Snipping Tool"},
    {"Microsoft.WindowsTerminal", "Terminal"},
    {"Microsoft.WindowsCamera", "Camera"},
    {"Microsoft.Windows.Photos", "Photos"},
    {"Microsoft.WindowsMaps", "Maps"},
    {"Microsoft.WindowsSoundRecorder", "Sound Recorder"},
    {"Microsoft.WindowsStore", "Microsoft Store"},
    {"Microsoft.WindowsFeedbackHub", "Feedback Hub"},
    {"Microsoft.MicrosoftStickyNotes", "Sticky Notes"},
    {"Microsoft.BingNews", "News"},
    {"Microsoft.BingWeather", "Weather"},
    {"Microsoft.BingSearch", "Search"},
    {"Microsoft.BingTranslator", "Translator"},
    {"Microsoft.MicrosoftOfficeHub", "Microsoft 365 Copilot"},
    {"Microsoft.M365Companions", "Microsoft 365 companion apps"},
    {"Microsoft.MicrosoftEdge.Stable", "Microsoft Edge"},
    {"Microsoft.Todos", "Microsoft To Do"},
    {"Microsoft.PowerAutomateDesktop", "Power Automate"},
    {"Microsoft.ZuneMusic", "Media Player"},
    {"Microsoft.ZuneVideo", "Movies & TV"},
    {"Microsoft.People", "People"},
    {"Microsoft.MicrosoftSolitaireCollection", "Solitaire & Casual Games"},
    {"Microsoft.GetHelp", "Get Help"},
    {"Microsoft.Paint", "Paint"},
    {"Microsoft.WindowsNotepad", "Notepad"},
    {"Microsoft.OutlookForWindows", "Outlook for Windows"},
    {"Microsoft.MicrosoftPowerBIForWindows", "Power BI"},
    {"Microsoft.Office.OneNote", "OneNote"},
    {"Clipchamp.Clipchamp", "Clipchamp"},
    {"Microsoft.AV1VideoExtension", "AV1 Video Extension"},
    {"Microsoft.HEIFImageExtension", "HEIF Image Extension"},
    {"Microsoft.HEVCVideoExtension", "HEVC Video Extensions"},
    {"Microsoft.RawImageExtension", "Raw Image Extension"},
    {"Microsoft.VP9VideoExtensions", "VP9 Video Extensions"},
    {"Microsoft.WebpImageExtension", "Webp Image Extension"},
    {"Microsoft.WebMediaExtensions", "Web Media Extensions"},
    {"Microsoft.6365217CE6EB4", "Microsoft Defender"},
    {"Microsoft.XboxIdentityProvider", "Xbox Identity Provider"},
    {"Microsoft.XboxSpeechToTextOverlay", "Xbox Speech to Text Overlay"},
    {"Microsoft.XboxGameOverlay", "Xbox Game Overlay"},
    {"MicrosoftWindows.CrossDevice", "Phone Link"},
}};

// A loader's answer counts when it is not blank and no longer a resource reference.
std::optional<std::string> usable(std::string answer) {
  if (detail::is_blank(answer) || is_indirect_resource_string(answer)) return std::nullopt;
  return answer;
}

}  // namespace

bool is_indirect_resource_string(std::string_view s) {
  const auto lower = text::to_lower(detail::trim(s));
  return lower.starts_with("ms-resource:") || lower.starts_with("@{") ||
         lower.find("?ms-resource://") != std::string::npos;
}

std::optional<std::string> resolve_appx_display_name(std::string_view raw,
                                                     std::string_view package_full_name,
                                                     const IndirectStringLoader& load) {
  if (auto answer = usable(load(raw, package_full_name))) return answer;
  constexpr std::string_view kScheme = "ms-resource:";
  if (!raw.starts_with(kScheme)) return std::nullopt;
  auto rest = raw.substr(kScheme.size());
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (text::to_lower(rest).starts_with("resources/")) return std::nullopt;
  return usable(load("ms-resource:Resources/" + std::string(rest), package_full_name));
}

std::optional<std::string> is_inbox_appx_package(std::string_view package_name) {
  const auto lower = text::to_lower(package_name);
  for (const auto& [prefix, display] : kInboxAppxPackages)
    if (lower.starts_with(text::to_lower(prefix))) return std::string(display);
  return std::nullopt;
}

std::optional<std::string> read_appx_manifest_executable(std::string_view package_folder) {
  const auto manifest = AppxManifest::load(package_folder);
  if (!manifest) return std::nullopt;
  const auto executable = manifest->application_executable();
  if (detail::is_blank(executable)) return std::nullopt;
  auto folder = package_folder;
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
    folder.remove_suffix(1);
  return std::string(folder) + "\\" + executable;
}

}  // namespace tovra::apps
