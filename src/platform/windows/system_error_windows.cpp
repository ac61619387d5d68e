/*
 * Turns a Win32 error code into UTF-8 text: the system's message is copied out of its buffer,
 * stripped of trailing blanks and converted.
 */
#include <windows.h>

#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::platform::windows {

std::string system_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer through this argument, hence the cast, and
  // LocalFree must release it.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  // A code without a system message still yields a text that names the number.
  if (text.empty()) return "Windows error " + std::to_string(code) + ".";
  return utf8_from_wide(text);
}

}  // namespace tovra::platform::windows
