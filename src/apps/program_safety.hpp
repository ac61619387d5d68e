#pragma once
// How careful the user should be with a startup entry or process, judged from its name and
// command line only.
#include <string>
#include <string_view>

namespace tovra::apps {

// "Mandatory" for parts of Windows and driver or vendor utilities, "Recommended" for security
// software, "Review" for cloud synchronisation clients, empty for everything else. A caller
// without a location (the process list) passes an empty one.
std::string classify_entry_safety(std::string_view name, std::string_view display_name,
                                  std::string_view command, std::string_view location);

}  // namespace tovra::apps
