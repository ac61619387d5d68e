#pragma once
// What the Win32 desktop tests do as a user would: run the message loop for a while, find the
// notification area's windows, click and type through the system's input, and take screenshots.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tovra::testing::win32 {

// Dispatches this thread's messages until `done` answers true or `limit` passes; answers `done()`.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
void pump_for(std::chrono::milliseconds time);

// The top-level windows of a class, visible or not.
std::vector<HWND> windows_of_class(const wchar_t* class_name);
// A window that shows a notification-area icon under wine (one per icon).
inline constexpr wchar_t kTrayWindowClass[] = L"__winex11_standalone_tray";
inline constexpr wchar_t kMenuWindowClass[] = L"#32768";

// Input through the system, as a user's: a click at a point of the screen, a key.
void click_at(POINT at, bool right = false);
void click_centre(HWND window, bool right = false);
// Clicks the first icon of a notification-area window under wine.
void click_first_icon(HWND tray, bool right = false);
void press_key(WORD key);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // top-down rows
  std::uint32_t pixel(int x, int y) const;
};
Image capture_screen();
// The number of pixels inside `area` that differ between two captures of the same screen.
int changed_pixels(const Image& before, const Image& after, RECT area);
void save_png(const Image& image, const std::filesystem::path& path);

}  // namespace tovra::testing::win32
