#pragma once
// Readable names for programs: "RtkAudUService64.exe" is shown as "Realtek Audio Service",
// "com.squirrel.Discord.Discord" as "Discord". Pure text functions over constant tables; safe on
// any thread.
#include <string>
#include <string_view>

namespace tovra::apps {

// The display name of a program from its identifier (a startup entry name, a process name, an
// application id; a leading "disabled_" in any case is ignored) and the command line or
// executable path that starts it (empty when there is none). Empty only when the name is blank
// and no executable name can be taken from the command; callers then show the name itself.
std::string friendly_app_name(std::string_view name, std::string_view command);

// The first character upper-cased by the full Unicode mapping ("ß" gives "SS"), the rest as it is.
std::string capitalize_first(std::string_view text);

}  // namespace tovra::apps
