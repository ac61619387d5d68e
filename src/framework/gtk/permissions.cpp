#include "framework/gtk/permissions.hpp"

#include <glib.h>

#include <string>

namespace tovra::framework::gtk {

bool is_page_origin(std::string_view uri) {
  const std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  const bool ours = scheme != nullptr && host != nullptr && kPageScheme == scheme &&
                    kPageHost == host && g_uri_get_port(parsed) == -1 &&
                    g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  return ours;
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
