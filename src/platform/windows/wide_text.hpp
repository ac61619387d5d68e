#pragma once
// UTF-8 <-> UTF-16 at the Win32 call; invalid input becomes U+FFFD both ways.
#include <string>
#include <string_view>

namespace tovra::platform::windows {

std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

}  // namespace tovra::platform::windows
