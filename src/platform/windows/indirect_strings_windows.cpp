#include <windows.h>
// After windows.h, which it needs.
#include <shlwapi.h>

#include "platform/indirect_strings.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::platform {

std::string load_shell_indirect_string(std::string_view source) {
  if (source.empty() || source.find('\0') != std::string_view::npos) return {};
  const std::wstring wide_source = windows::wide_from_utf8(source);
  // Display names are short; the loader cuts a longer text to the buffer.
  wchar_t text[1024];
  if (FAILED(::SHLoadIndirectString(wide_source.c_str(), text, static_cast<UINT>(std::size(text)),
                                    nullptr)))
    return {};
  return windows::utf8_from_wide(text);
}

}  // namespace tovra::platform
