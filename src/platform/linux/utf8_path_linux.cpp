#include "platform/utf8_path.hpp"

namespace tovra::platform {

// Paths here are bytes, and the program's text is UTF-8: nothing to convert.
std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string utf8_from_path(const std::filesystem::path& path) {
  return path.native();
}

}  // namespace tovra::platform
