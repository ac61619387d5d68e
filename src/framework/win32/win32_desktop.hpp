#pragma once
// The desktop backend on Win32: windows by label, each with its page host, the notification-area
// icon, balloons, the folder dialog and shell open. Desktop objects live on the event loop's
// thread (the one that created the desktop); the App handle may be used from any thread.
#include <windows.h>

#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "framework/application.hpp"

namespace tovra::framework::win32 {

class DesktopApp;

class Win32Desktop final : public Application {
 public:
  // Makes the process aware of each monitor's scale and the thread the event loop's; an error
  // when the loop window cannot be made.
  static std::expected<std::unique_ptr<Win32Desktop>, Error> create(Builder builder,
                                                                    AppContext context);
  ~Win32Desktop() override;

  std::shared_ptr<App> handle() override;
  // Creates every window hidden with its page starting, then runs the setup step once.
  std::expected<void, Error> start();
  // Settles the single instance (answering at once when another runs), then start(), then the
  // event loop until App::exit ends the process.
  int run() override;

  // Event loop's thread only: a window's handle (nullptr when there is none), the loop window,
  // and what a window shows in place of its page.
  HWND hwnd(std::string_view label) const;
  HWND loop_window() const;
  std::string message(std::string_view label) const;

 private:
  explicit Win32Desktop(std::shared_ptr<DesktopApp> app);
  std::optional<int> claim_single_instance();

  std::shared_ptr<DesktopApp> app_;
  HANDLE instance_ = nullptr;
  bool com_ = false;
};

}  // namespace tovra::framework::win32
