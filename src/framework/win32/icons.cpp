/*
 * Loads an icon at a requested pixel size from the first source that yields one: the running
 * executable's resources, then a PNG held in memory, then the system's stock application icon.
 */
#include "framework/win32/icons.hpp"

#include "framework/win32/resource_ids.h"

namespace tovra::framework::win32 {

HICON program_icon(int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                       MAKEINTRESOURCEW(TOVRA_PROGRAM_ICON), IMAGE_ICON, size, size,
                                       LR_DEFAULTCOLOR));
}

HICON icon_from_png(std::span<const std::uint8_t> png, int size) {
  if (png.empty()) return nullptr;
  // The icon resource format takes a PNG image as it stands.
  return CreateIconFromResourceEx(const_cast<PBYTE>(png.data()), static_cast<DWORD>(png.size()),
                                  TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
}

HICON load_icon(std::span<const std::uint8_t> fallback_png, int size) {
  if (HICON icon = program_icon(size)) return icon;
  if (HICON icon = icon_from_png(fallback_png, size)) return icon;
  // LoadIconW returns a shared system icon that must not be destroyed; the copy is the caller's
  // own, as the two icons above are.
  return CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
}

}  // namespace tovra::framework::win32
