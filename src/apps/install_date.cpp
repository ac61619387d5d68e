#include "apps/install_date.hpp"

#include <cstdio>
#include <filesystem>

#include "apps/text_steps.hpp"
#include "core/clock.hpp"
#include "platform/file_creation_time.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::apps {

std::string format_install_date(std::string_view path) {
  if (detail::is_blank(path)) return {};
  const auto created = platform::file_creation_time(platform::path_from_utf8(path));
  if (!created) return {};
  const auto local = core::local_from_unix(created->time_since_epoch().count());
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", local.year, local.month, local.day);
  return text;
}

}  // namespace tovra::apps
