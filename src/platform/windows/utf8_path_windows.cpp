/*
 * Converts between UTF-8 and paths through the wide text helpers, since a path's native form on
 * Windows is UTF-16.
 */
#include "platform/utf8_path.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::platform {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(windows::wide_from_utf8(text));
}

std::string utf8_from_path(const std::filesystem::path& path) {
  return windows::utf8_from_wide(path.native());
}

}  // namespace tovra::platform
