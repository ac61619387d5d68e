#pragma once
// The program's icon at a given size: from the program's own resources, else from a PNG image,
// else the desktop's default application icon.
#include <windows.h>

#include <cstdint>
#include <span>

namespace tovra::framework::win32 {

// The caller destroys the icon (DestroyIcon).
HICON load_icon(std::span<const std::uint8_t> fallback_png, int size);

// An icon decoded from a PNG image; null when it does not decode.
HICON icon_from_png(std::span<const std::uint8_t> png, int size);

// The icon of the program's resources; null when the program has none.
HICON program_icon(int size);

}  // namespace tovra::framework::win32
