#include <cstdlib>
#include <string>

#include "core/environment.hpp"

namespace tovra::core {
std::optional<std::string> environment_variable(std::string_view name) {
  if (!is_environment_name(name)) return std::nullopt;
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool set_environment_variable(std::string_view name, std::string_view value) {
  if (!is_environment_name(name) || value.find('\0') != std::string_view::npos) return false;
  return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

bool unset_environment_variable(std::string_view name) {
  if (!is_environment_name(name)) return false;
  return ::unsetenv(std::string(name).c_str()) == 0;
}

}  // namespace tovra::core
