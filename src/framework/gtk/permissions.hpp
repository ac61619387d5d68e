#pragma once
// Who may call what: the permission grant of framework commands, and the one origin whose pages
// may call anything at all.
#include <string_view>
#include <vector>

#include "framework/application.hpp"

namespace tovra::framework::gtk {

// The origin our pages are served from, and its scheme.
inline constexpr std::string_view kPageOrigin = "tovra://localhost";
inline constexpr std::string_view kPageScheme = kPageOrigin.substr(0, kPageOrigin.find(':'));

// True when `uri` (a document's address) belongs to our pages' origin.
bool is_page_origin(std::string_view uri);

// True when the grant lists `command` for a window pattern that matches `label`.
bool grant_allows(const std::vector<CommandGrant>& grant, std::string_view command,
                  std::string_view label);

}  // namespace tovra::framework::gtk
