#pragma once
// One startup entry as the pages receive it, its writer, and the rank of the place where an
// entry is registered.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::apps {

// The key of the per-user and per-machine Run entries, and the name of the value under which this
// program starts itself at log-on.
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kAutostartValue = "Tovra";

// The keys are capitalised words, unlike the host's other records.
struct StartupProgram {
  std::string name;                  // "Name": as the system lists it
  std::string display_name;          // "DisplayName": from friendly_app_name
  std::string command;               // "Command"
  std::string location;              // "Location": a registry key path, "Startup", "Common Startup"
  std::string user;                  // "User"
  std::vector<std::string> sources;  // "Sources": every place it is registered, by rank
  bool is_disabled = false;          // "IsDisabled"
  std::string safety;                // "Safety": "Mandatory", "Recommended", "Review" or empty

  bool operator==(const StartupProgram&) const = default;
};

// The list as one compact JSON array: the text `get_startup_programs` answers.
std::string write_startup_program_list(std::span<const StartupProgram> programs);

// Where a startup location ranks, compared in upper case: 0 the user's registry ("HKU..." or
// anything holding "HKCU"), 1 the machine's registry ("HKLM..."), 2 the user's Startup folder,
// 3 the all-users Startup folder and anything else.
std::uint8_t location_kind(std::string_view location);

}  // namespace tovra::apps
