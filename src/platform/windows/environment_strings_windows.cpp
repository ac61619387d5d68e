/*
 * Expands %NAME% references in UTF-8 text through the wide Windows call, and hands the text back
 * unexpanded when that call fails.
 */
#include <windows.h>

#include "platform/environment_strings.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::platform {

std::string expand_environment_strings(std::string_view text) {
  const std::wstring source = windows::wide_from_utf8(text);
  std::wstring expanded(source.size() + 1, L'\0');
  for (;;) {
    const DWORD length = ::ExpandEnvironmentStringsW(source.c_str(), expanded.data(),
                                                     static_cast<DWORD>(expanded.size()));
    if (length == 0) return std::string(text);
    if (length <= expanded.size()) {
      expanded.resize(length - 1);  // the count includes the terminating zero
      return windows::utf8_from_wide(expanded);
    }
    // Here the count is the size needed; the loop asks again because the environment can change
    // between calls.
    expanded.resize(length);
  }
}

}  // namespace tovra::platform
