#include "apps/startup_program.hpp"

#include "core/json.hpp"
#include "core/text_case.hpp"

namespace tovra::apps {

std::string write_startup_program_list(std::span<const StartupProgram> programs) {
  json::Ordered list = json::Ordered::array();
  for (const auto& p : programs) {
    json::Ordered o = json::Ordered::object();
    o["Name"] = p.name;
    o["DisplayName"] = p.display_name;
    o["Command"] = p.command;
    o["Location"] = p.location;
    o["User"] = p.user;
    o["Sources"] = p.sources;
    o["IsDisabled"] = p.is_disabled;
    o["Safety"] = p.safety;
    list.push_back(std::move(o));
  }
  return json::dump_compact(list);
}

std::uint8_t location_kind(std::string_view location) {
  const auto upper = text::to_upper(location);
  if (upper.starts_with("HKU") || upper.find("HKCU") != std::string::npos) return 0;
  if (upper.starts_with("HKLM")) return 1;
  if (upper.find("STARTUP") == std::string::npos) return 3;
  return upper.find("COMMON") != std::string::npos ? 3 : 2;
}

}  // namespace tovra::apps
