#pragma once
// The install date an entry without one gets: when its folder was created.
#include <string>
#include <string_view>

namespace tovra::apps {

// The creation date of the file or folder at `path` in local time, "%Y%m%d"; the empty text for
// a blank path or one that cannot be read.
std::string format_install_date(std::string_view path);

}  // namespace tovra::apps
