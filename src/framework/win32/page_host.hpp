#pragma once
// Between a Win32 window and the page inside it: the window gives the page host its handle and
// controls, the page host fills the client area with a webview and serves the page's calls.
// Event loop's thread only.
#include <windows.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

#include "framework/application.hpp"
#include "framework/window_controls.hpp"

namespace tovra::framework::win32 {

class PageWindow {
 public:
  virtual ~PageWindow() = default;
  virtual HWND hwnd() const = 0;
  virtual const WindowDefinition& definition() const = 0;
  // What the page's window commands reach.
  virtual WindowControls& controls() = 0;
  // Shows `text` in the client area in place of the page (no webview could be made).
  virtual void show_message(std::string_view text) = 0;
};

// What every window's page needs from the application.
struct PageServices {
  std::shared_ptr<App> app;  // handed to the commands the pages call
  const Builder* builder = nullptr;
  const AppContext* context = nullptr;
  // Where the webview keeps the pages' local storage (in the user's local data folder).
  std::filesystem::path user_data_folder;
};

class PageHost {
 public:
  virtual ~PageHost() = default;
  // The window's client area changed size (physical pixels).
  virtual void resize(const RECT& client) = 0;
  // The window moved on screen; the page's own pop-ups (menus, pickers) open where it is now.
  virtual void moved() = 0;
  virtual void focus() = 0;
  // Hands `event` with its payload (compact JSON) to the listeners of this window's page.
  virtual void deliver(std::string_view event, std::string_view payload_json) = 0;
};

// Starts `window`'s page in a webview. Failures found later (the webview starts in the
// background) go to `window.show_message`; an error now when no webview can be made at all.
std::expected<std::unique_ptr<PageHost>, Error> create_page_host(PageWindow& window,
                                                                 const PageServices& services);

}  // namespace tovra::framework::win32
