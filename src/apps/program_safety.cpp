#include "apps/program_safety.hpp"

#include <array>

#include "apps/command_line.hpp"
#include "apps/text_steps.hpp"
#include "core/text_case.hpp"

namespace tovra::apps {
namespace {

using namespace std::string_view_literals;

// Tested against the lower-cased command line.
constexpr std::array kSystemPathFragments = {
    "\\windows\\system32\\"sv,
    "\\windows\\syswow64\\"sv,
    "\\windows\\winsxs\\"sv,
    "\\program files\\windows defender\\"sv,
    "\\program files (x86)\\windows defender\\"sv,
    "\\program files\\windowsapps\\"sv,
};

// Windows components, the security centre, and audio, graphics, touchpad, network, power and
// vendor utilities; a name that merely contains one (even "elan" or "dwm") counts.
constexpr std::array kSystemProcessNames = {
    "securityhealth"sv,
    "windowssecuritynotificationicon"sv,
    "windows defender"sv,
    "msmpeng"sv,
    "wscommunication"sv,
    "rtkauduservice"sv,
    "rtkaudservice"sv,
    "rtkntservice"sv,
    "realtek audio"sv,
    "rtkaudio"sv,
    "idtnc"sv,
    "nvidia display"sv,
    "nvbackend"sv,
    "nvtray"sv,
    "igfxtray"sv,
    "igfxpers"sv,
    "intel graphics"sv,
    "intelgraphicssoftware"sv,
    "hdaudio"sv,
    "syntpenh"sv,
    "synaptics"sv,
    "etdctrl"sv,
    "elan"sv,
    "precisiontouchpad"sv,
    "wlansvc"sv,
    "intel wireless"sv,
    "killer network"sv,
    "realteknic"sv,
    "power manager"sv,
    "powerpanel"sv,
    "batterymeter"sv,
    "lockapp"sv,
    "taskhost"sv,
    "taskhostw"sv,
    "searchindexer"sv,
    "searchapp"sv,
    "runtimebroker"sv,
    "wudfhost"sv,
    "shellexperiencehost"sv,
    "startmenuexperiencehost"sv,
    "applicationframehost"sv,
    "dwm"sv,
    "explorer.exe"sv,
    "sihost"sv,
    "fontdrvhost"sv,
    "csrss"sv,
    "wininit"sv,
    "winlogon"sv,
    "lsass"sv,
    "svchost"sv,
    "hpmsgsvc"sv,
    "hp support assistant"sv,
    "hpsvcsscan"sv,
    "touchpointanalyticsclientservice"sv,
    "hp system event"sv,
    "dell supportassist"sv,
    "dell update"sv,
    "lenovo vantage"sv,
    "lenovoutility"sv,
    "lenovo hotkey"sv,
    "officeclicktorun"sv,
    "microsoftedgeupdate"sv,
    "microsoftstartfeedprovider"sv,
    "comppkgsrv"sv,
    "conhost"sv,
    "backgroundtaskhost"sv,
};

constexpr std::array kSecurityVendorNames = {
    "avast"sv,     "avg"sv,         "norton"sv, "mcafee"sv,
    "kaspersky"sv, "bitdefender"sv, "eset"sv,   "malwarebytes"sv,
};

constexpr std::array kCloudSyncNames = {
    "onedrive"sv, "dropbox"sv,  "google drive"sv, "googledrive"sv,
    "icloud"sv,   "box sync"sv, "boxsync"sv,
};

// Prefixes of the lower-cased command of a machine-wide entry that start in the Windows folder.
constexpr std::array kWindowsFolderPrefixes = {
    "c:\\windows\\"sv,
    "\"c:\\windows\\"sv,
    "%windir%\\"sv,
    "%systemroot%\\"sv,
};

}  // namespace

std::string classify_entry_safety(std::string_view name, std::string_view display_name,
                                  std::string_view command, std::string_view location) {
  const auto lower_name = text::to_lower(name);
  const auto lower_display = text::to_lower(display_name);
  const auto lower_command = text::to_lower(command);
  const auto lower_location = text::to_lower(location);
  const auto exe = exe_name_from_command(command);

  // Any of name, display name or executable name holds one of `words`.
  const auto named_by = [&](const auto& words) {
    for (const std::string_view word : words) {
      if (lower_name.find(word) != std::string::npos ||
          lower_display.find(word) != std::string::npos ||
          (!exe.empty() && exe.find(word) != std::string::npos))
        return true;
    }
    return false;
  };

  if (detail::contains_any(lower_command, kSystemPathFragments)) return "Mandatory";
  if (named_by(kSystemProcessNames)) return "Mandatory";
  if (exe == "services") return "Mandatory";
  const bool machine_scope = lower_location.starts_with("hklm") ||
                             lower_location.find("machine") != std::string::npos ||
                             location == "Common Startup";
  if (machine_scope && detail::starts_with_any(lower_command, kWindowsFolderPrefixes))
    return "Mandatory";
  if (named_by(kSecurityVendorNames)) return "Recommended";
  if (named_by(kCloudSyncNames)) return "Review";
  return "";
}

}  // namespace tovra::apps
