#pragma once
// Icons compiled into the program, rendered from the leaf logo at build time.
#include <cstdint>
#include <span>

namespace tovra::shell {

// The tray icon: the 256 x 256 RGBA logo.
std::span<const std::uint8_t> tray_icon_png();
// The windows' icon: the first (32 x 32) image of icons/icon.ico.
std::span<const std::uint8_t> window_icon_png();

}  // namespace tovra::shell
