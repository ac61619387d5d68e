#include <windows.h>

#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::platform::windows {

std::string system_error_text(unsigned long error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length ? utf8_from_wide(std::wstring_view(buffer, length))
                            : "system error " + std::to_string(error);
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

std::string last_error_text() {
  return system_error_text(::GetLastError());
}

}  // namespace tovra::platform::windows
