#pragma once
// The process's environment variables, as UTF-8 text. On Windows they are read and written through
// the wide-character API, so non-ASCII and empty values survive; here they are the bytes as set.
#include <optional>
#include <string>
#include <string_view>

namespace tovra::core {

// The value of `name`, or none when it is not set (an empty value is set).
std::optional<std::string> environment_variable(std::string_view name);
// Sets `name` to `value`, replacing what was there; false when the system refuses (an empty name,
// or one holding '=' or a zero byte).
bool set_environment_variable(std::string_view name, std::string_view value);
// Removes `name`; true when it is not set afterwards.
bool unset_environment_variable(std::string_view name);

// A name every backend accepts: not empty, without '=' or a zero byte.
inline bool is_environment_name(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string_view::npos;
}

}  // namespace tovra::core
