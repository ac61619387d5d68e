#include <cstdlib>
#include <string>

#include "platform/environment.hpp"

namespace tovra::platform {
namespace {

bool valid_name(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string_view::npos;
}

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
  if (!valid_name(name)) return std::nullopt;
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool set_environment_variable(std::string_view name, std::string_view value) {
  if (!valid_name(name) || value.find('\0') != std::string_view::npos) return false;
  return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

bool unset_environment_variable(std::string_view name) {
  if (!valid_name(name)) return false;
  return ::unsetenv(std::string(name).c_str()) == 0;
}

}  // namespace tovra::platform
