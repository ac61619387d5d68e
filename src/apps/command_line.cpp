#include "apps/command_line.hpp"

#include "apps/text_steps.hpp"
#include "core/text_case.hpp"

namespace tovra::apps {

std::string_view windows_file_name(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> exe_path_from_command(std::string_view command) {
  const auto trimmed = detail::trim(command);
  if (trimmed.empty() || text::to_lower(trimmed).starts_with("msiexec")) return std::nullopt;
  if (trimmed.front() == '"') {
    const auto close = trimmed.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(trimmed.substr(1, close - 1));
  }
  return std::string(trimmed.substr(0, detail::find_whitespace(trimmed)));
}

std::string exe_name_from_command(std::string_view command) {
  const auto trimmed = detail::trim(command);
  if (trimmed.empty()) return {};
  std::string_view path;
  if (trimmed.front() == '"') {
    const auto rest = trimmed.substr(1);
    path = rest.substr(0, rest.find('"'));
  } else {
    path = trimmed.substr(0, detail::find_whitespace(trimmed));
  }
  auto name = detail::trim(windows_file_name(path));
  while (!name.empty() && name.front() == '"') name.remove_prefix(1);
  while (!name.empty() && name.back() == '"') name.remove_suffix(1);
  auto lower = text::to_lower(name);
  if (lower.ends_with(".exe")) lower.resize(lower.size() - 4);
  return lower;
}

}  // namespace tovra::apps
