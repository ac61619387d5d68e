/*
 * Gives page host code a real window handle and a definition without anything appearing on the
 * screen. The window is created with its object and destroyed with it, on a window class
 * registered once for the process. Requests to its controls are accepted and ignored, while
 * messages are kept in the order they came, so a test can look at them afterwards.
 */
#pragma once
// A plain Win32 top-level window, never shown, standing in for the desktop's windows in the page
// host tests; it keeps the messages it was asked to show.
#include <string>
#include <string_view>
#include <vector>

#include "framework/win32/page_host.hpp"

namespace tovra::framework::win32::testing {

// Keeps no state: is_visible() stays false even after show(), and is_maximized() even after
// maximize().
class QuietControls final : public WindowControls {
 public:
  void set_size(int, int) override {}
  void set_min_size(int, int) override {}
  void set_position(int, int) override {}
  void center() override {}
  void minimize() override {}
  void maximize() override {}
  void unmaximize() override {}
  bool is_maximized() const override { return false; }
  bool is_visible() const override { return false; }
  void request_close() override {}
  void start_dragging() override {}
  void show() override {}
  void hide() override {}
  void set_focus() override {}
};

class PlainWindow final : public PageWindow {
 public:
  explicit PlainWindow(WindowDefinition definition = {.label = "main", .page = "index.html"})
      : definition_(std::move(definition)) {
    // The static runs the registration on the first construction only. Registering the same class
    // name again would fail and give 0, and later windows would then not be created.
    static const ATOM kClass = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"TovraPageHostTestWindow";
      return RegisterClassExW(&wc);
    }();
    // When registration or creation fails hwnd_ stays null, so a test has to check hwnd() before
    // using the window.
    if (kClass != 0)
      hwnd_ = CreateWindowExW(0, L"TovraPageHostTestWindow", L"page host test", WS_OVERLAPPEDWINDOW,
                              0, 0, 400, 600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~PlainWindow() override {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  HWND hwnd() const override { return hwnd_; }
  const WindowDefinition& definition() const override { return definition_; }
  WindowControls& controls() override { return controls_; }
  void show_message(std::string_view text) override { messages.emplace_back(text); }
  std::vector<std::string> messages;

 private:
  HWND hwnd_ = nullptr;
  WindowDefinition definition_;
  QuietControls controls_;
};

}  // namespace tovra::framework::win32::testing
