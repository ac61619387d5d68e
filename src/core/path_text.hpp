#pragma once
// Path texts from outside the program (a page's arguments, the stored record). The system reads a
// path only up to its first NUL, so a text holding one would act on another file than it names:
// such a text names no path at all and is refused before anything else is done with it.
#include <string_view>

namespace tovra::text {

inline constexpr std::string_view kNulInPath = "the path holds a NUL character";

inline bool holds_nul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

}  // namespace tovra::text
