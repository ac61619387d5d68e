#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::testing {

void hide_windows_tools(ScopedEnv& env) {
  env.unset("TOVRA_WINDOWS_TOOLS");
}

std::optional<std::filesystem::path> system_programs_folder() {
  return std::nullopt;
}

bool files_need_execute_permission() {
  return true;
}

bool process_has_ended(int pid) {
  const auto stat = read_file(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
  const auto paren = stat.rfind(')');
  if (stat.empty() || paren == std::string::npos || paren + 2 >= stat.size()) return true;
  const char state = stat[paren + 2];
  return state == 'Z' || state == 'X';
}

bool local_zone_follows_tz() {
  return true;
}

}  // namespace tovra::testing
