/*
 * Drives the desktop for tests with real mouse and keyboard input and checks the outcome through
 * screen captures. The click helpers work out a point in screen coordinates and end in one
 * function that moves the cursor and presses there, so the target must be visible and uncovered.
 * Sending input dispatches no messages: a test that owns the window has to pump afterwards before
 * it sees the effect. Captures become tightly packed RGB images, which can be compared pixel by
 * pixel or written as PNG files by a small encoder built in here.
 */
#include "win32/win32_driver.hpp"

#include <array>
#include <fstream>
#include <thread>

namespace tovra::testing::win32 {

// Empties this thread's message queue before asking `done`, so the condition sees the effects of
// messages already waiting. It is asked at least once, even with a limit of zero, and a success
// wins over a deadline reached in the same round.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Sleeps until a message arrives, but at most 20 ms, so a condition that changes without any
    // message is still noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// The condition never holds, so messages are dispatched until the time is up.
void pump_for(std::chrono::milliseconds time) {
  pump_until([] { return false; }, time);
}

// Each search resumes behind the window found last, among top-level windows. Hidden windows are
// included, so callers that need a visible one must check.
std::vector<HWND> windows_of_class(const wchar_t* class_name) {
  std::vector<HWND> found;
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, class_name, nullptr)) != nullptr) found.push_back(w);
  return found;
}

namespace {

// No move flag or position is set, so the event lands wherever the cursor is at that moment.
void send_mouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(input));
}

}  // namespace

void click_at(POINT at, bool right) {
  SetCursorPos(at.x, at.y);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  send_mouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  send_mouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
}

// Window and cursor both use screen coordinates here, so no conversion is needed: edges at 100 and
// 300 give 200.
void click_centre(HWND window, bool right) {
  RECT r{};
  GetWindowRect(window, &r);
  click_at(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, right);
}

void click_first_icon(HWND tray, bool right) {
  // The icons sit in a row from the left of the window's client area, each as wide as it is high.
  RECT client{};
  GetClientRect(tray, &client);
  // The client area starts at 0, so `bottom` is its height and also the width of one icon: at a
  // height of 24 the click goes to (12, 12). It must then be converted, as click_at takes screen
  // coordinates.
  POINT at{client.bottom / 2, client.bottom / 2};
  ClientToScreen(tray, &at);
  click_at(at, right);
}

// Press and release go in one SendInput call, so no other input can come between them. They reach
// whichever window has the keyboard focus.
void press_key(WORD key) {
  std::array<INPUT, 2> inputs{};
  inputs[0].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = key;
  inputs[1] = inputs[0];
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Gives the colour as 0xRRGGBB. Nothing checks the range, so callers must stay inside the image.
// In an image 4 wide, (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
std::uint32_t Image::pixel(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
}

// Copies the primary screen into a bitmap whose memory can be read directly, then repacks it as
// RGB.
Image capture_screen() {
  Image image;
  image.width = GetSystemMetrics(SM_CXSCREEN);
  image.height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = image.width;
  // A positive height would put the bottom row first and turn the image upside down for the
  // readers of `rgb`.
  info.bmiHeader.biHeight = -image.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a pixel the rows need no padding, so the copy loop can run through the bitmap as
  // one sequence.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, image.width, image.height, screen, 0, 0, SRCCOPY);
  // GDI may batch drawing calls; the copy must be finished before the memory is read.
  GdiFlush();
  const auto* bgra = static_cast<const std::uint8_t*>(bits);
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t i = 0, n = static_cast<std::size_t>(image.width) * image.height; i < n; ++i) {
    // The bitmap stores blue, green, red and an unused byte, so the order is reversed and the
    // fourth byte dropped.
    image.rgb[i * 3] = bgra[i * 4 + 2];
    image.rgb[i * 3 + 1] = bgra[i * 4 + 1];
    image.rgb[i * 3 + 2] = bgra[i * 4];
  }
  // A bitmap cannot be deleted while selected into a context, so the old one goes back first.
  // `bits` dies with the bitmap, hence the copy above.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return image;
}

// Right and bottom are exclusive, and the area is clipped to both images: from -5 to 10 with
// widths of 8, columns 0 to 7 are compared. An area wholly outside counts 0.
int changed_pixels(const Image& before, const Image& after, RECT area) {
  int changed = 0;
  const int right = std::min<int>({area.right, before.width, after.width});
  const int bottom = std::min<int>({area.bottom, before.height, after.height});
  for (int y = std::max(0, static_cast<int>(area.top)); y < bottom; ++y)
    for (int x = std::max(0, static_cast<int>(area.left)); x < right; ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
  return changed;
}

namespace {

// The table is built once, on the first call. Passing an earlier result as `crc` continues it over
// further data, because the inversions at the end and the start cancel out.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Most significant byte first, as PNG wants its numbers: 0x01020304 becomes 01 02 03 04.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, while the checksum covers type and data but not the length,
// hence the offset of 4. `type` must have four characters.
void chunk(std::ofstream& file, const char* type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  put32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(out.data() + 4, out.size() - 4));
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

}  // namespace

// A PNG with stored (uncompressed) deflate blocks: larger than it could be, and readable by any
// viewer.
void save_png(const Image& image, const std::filesystem::path& path) {
  // Every row is preceded by its filter byte: a 2 by 2 image takes 2 * (1 + 6) = 14 bytes.
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // no filter
    const auto row = image.rgb.begin() + static_cast<std::ptrdiff_t>(y) * image.width * 3;
    raw.insert(raw.end(), row, row + image.width * 3);
  }
  std::vector<std::uint8_t> z{0x78, 0x01};
  // The `at == 0` case gives empty input its one final block; the break then ends the loop, since
  // `at` would stay 0.
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    // A stored block's length has 16 bits, so 70000 bytes become blocks of 65535 and 4465, only
    // the second marked last.
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    const bool last = at + n >= raw.size();
    z.push_back(last ? 1 : 0);
    // The length and its complement go low byte first, unlike put32: 4465 is 0x1171 and gives 71
    // 11 8E EE.
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    if (last) break;
  }
  // Adler-32 over the uncompressed bytes, which closes the zlib stream. A single 0 byte leaves a =
  // 1 and b = 1, so 0x00010001.
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);
  std::vector<std::uint8_t> header;
  put32(header, static_cast<std::uint32_t>(image.width));
  put32(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  // Text mode would put a carriage return before each 0x0A byte and break the file.
  std::ofstream file(path, std::ios::binary);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  file.write(reinterpret_cast<const char*>(signature), sizeof(signature));
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", z);
  chunk(file, "IEND", {});
}

}  // namespace tovra::testing::win32
