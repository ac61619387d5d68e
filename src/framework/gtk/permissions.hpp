#pragma once
// The one origin whose pages may call anything at all.
#include <string_view>

namespace tovra::framework::gtk {

// The origin our pages are served from, and its scheme.
inline constexpr std::string_view kPageOrigin = "tovra://localhost";
inline constexpr std::string_view kPageScheme = kPageOrigin.substr(0, kPageOrigin.find(':'));

// True when `uri` (a document's address) belongs to our pages' origin.
bool is_page_origin(std::string_view uri);

}  // namespace tovra::framework::gtk
