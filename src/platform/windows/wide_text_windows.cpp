/*
 * Converts by asking the system twice: first without an output buffer for the length, then to fill
 * a string of that length.
 */
#include <windows.h>

#include <climits>

#include "platform/windows/wide_text.hpp"

namespace tovra::platform::windows {

std::wstring wide_from_utf8(std::string_view text) {
  // The API takes an int length and rejects zero, so empty or larger input gives an empty string.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  // With an explicit size no terminating null is needed or counted, and embedded nulls are
  // converted like other characters.
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace tovra::platform::windows
