// A child started hidden gets a console of its own, whose output code page is the system's OEM
// code page unless the child changes it; ours tell nothing else.
#include <windows.h>

#include <climits>

#include "platform/console_text.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::platform {

std::string text_from_console_output(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX) return {};
  const UINT code_page = ::GetOEMCP();
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), length);
  return windows::utf8_from_wide(wide);
}

}  // namespace tovra::platform
