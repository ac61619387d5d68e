#pragma once
// Icons compiled into the program.
#include <cstdint>
#include <span>

namespace tovra::shell {

// The tray icon: a 256 x 256 RGBA PNG.
std::span<const std::uint8_t> tray_icon_png();

}  // namespace tovra::shell
