/*
 * Reads, sets and removes variables of the current process, taking UTF-8 at the interface and wide
 * text at the system calls, and turning away names that is_environment_name rejects.
 */
#include <windows.h>

#include "core/environment.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::core {
std::optional<std::string> environment_variable(std::string_view name) {
  if (!is_environment_name(name)) return std::nullopt;
  const std::wstring wide_name = platform::windows::wide_from_utf8(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    // Zero is both "not set" and "set to nothing"; only the error tells them apart.
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // A value that fits is counted without its terminating zero, one that doesn't is counted with
    // it: 63 characters return 63 and fit the first buffer, 64 return 65 and go round again.
    if (length < value.size()) {
      value.resize(length);
      return platform::windows::utf8_from_wide(value);
    }
    value.resize(length);
  }
}

bool set_environment_variable(std::string_view name, std::string_view value) {
  // A zero inside the value would cut it short at c_str().
  if (!is_environment_name(name) || value.find('\0') != std::string_view::npos) return false;
  const std::wstring wide_value = platform::windows::wide_from_utf8(value);
  return ::SetEnvironmentVariableW(platform::windows::wide_from_utf8(name).c_str(),
                                   wide_value.c_str()) != 0;
}

bool unset_environment_variable(std::string_view name) {
  if (!is_environment_name(name)) return false;
  const std::wstring wide_name = platform::windows::wide_from_utf8(name);
  // Removing a variable that isn't set counts as success.
  return ::SetEnvironmentVariableW(wide_name.c_str(), nullptr) != 0 ||
         ::GetLastError() == ERROR_ENVVAR_NOT_FOUND;
}

}  // namespace tovra::core
