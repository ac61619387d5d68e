#include "framework/gtk/permissions.hpp"

#include <glib.h>

#include <string>

#include "framework/navigation.hpp"

namespace tovra::framework::gtk {

bool is_page_origin(std::string_view uri) {
  return is_same_origin(uri, kPageOrigin);
}

bool grant_allows(const std::vector<CommandGrant>& grant, std::string_view command,
                  std::string_view label) {
  const std::string name(label);
  for (const auto& entry : grant) {
    if (entry.command != command) continue;
    for (const auto& pattern : entry.windows)
      if (g_pattern_match_simple(pattern.c_str(), name.c_str())) return true;
  }
  return false;
}

}  // namespace tovra::framework::gtk
