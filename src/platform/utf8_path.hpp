#pragma once
// Paths from and to UTF-8 text. Inside the program all text is UTF-8; a path built from a plain
// std::string would read its bytes in the ANSI code page on Windows and mangle every non-ASCII
// name, so every path made from text, and every path turned back into text, goes through here.
#include <filesystem>
#include <string>
#include <string_view>

namespace tovra::platform {

// The path that UTF-8 `text` names. Invalid UTF-8 becomes U+FFFD on Windows; here the bytes are
// the path as they stand.
std::filesystem::path path_from_utf8(std::string_view text);
// The path as UTF-8 text. A name Windows holds as unpaired UTF-16 gets U+FFFD; here the path's
// bytes are given as they stand (callers that need valid UTF-8 decode them lossily).
std::string utf8_from_path(const std::filesystem::path& path);

}  // namespace tovra::platform
