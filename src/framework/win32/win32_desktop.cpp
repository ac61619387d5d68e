#include "framework/win32/win32_desktop.hpp"

#include <objbase.h>

#include "core/log.hpp"
#include "framework/desktop_start.hpp"
#include "framework/win32/desktop_app.hpp"
#include "framework/win32/single_instance.hpp"

namespace tovra::framework::win32 {

std::expected<std::unique_ptr<Win32Desktop>, Error> Win32Desktop::create(Builder builder,
                                                                         AppContext context) {
  // Sizes are scaled by each monitor's own factor, and the desktop does not stretch our windows.
  if (!SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  auto app = std::make_shared<DesktopApp>(std::move(builder), std::move(context));
  std::unique_ptr<Win32Desktop> desktop(new Win32Desktop(app));
  // The dialogs and the webview want a single-threaded apartment on the loop's thread.
  desktop->com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (auto made = app->create_loop_window(L""); !made) return std::unexpected(made.error());
  return desktop;
}

Win32Desktop::Win32Desktop(std::shared_ptr<DesktopApp> app) : app_(std::move(app)) {}

// The windows go with the desktop: their pages would otherwise go on calling into an application
// that may be gone. The desktop is destroyed on the loop's thread.
Win32Desktop::~Win32Desktop() {
  app_->destroy_windows();
  if (instance_ != nullptr) CloseHandle(instance_);
  if (com_) CoUninitialize();
}

std::shared_ptr<App> Win32Desktop::handle() {
  return app_;
}

std::expected<void, Error> Win32Desktop::start() {
  return create_windows_and_set_up(app_);
}

std::optional<int> Win32Desktop::claim_single_instance() {
  const auto& single = app_->builder().single_instance;
  if (!single.enabled) return std::nullopt;
  const std::wstring name = instance_name(app_->context().identifier);
  auto claim = claim_instance(name, single.activate_running);
  if (claim.another_runs) return end_beside_running_instance(claim.problem);
  if (claim.mutex == nullptr) {
    log::tagged("instance", "running without the single-instance check: " + claim.problem);
    return std::nullopt;
  }
  instance_ = claim.mutex;
  // Later starts find this start's loop window by the claim's name.
  SetWindowTextW(app_->loop_window(), name.c_str());
  app_->set_on_activate([app = app_.get(), on_activate = single.on_activate] {
    if (on_activate) on_activate(*app);
  });
  return std::nullopt;
}

int Win32Desktop::run() {
  return run_desktop([this] { return claim_single_instance(); }, [this] { return start(); },
                     [] {
                       MSG msg;
                       while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                         TranslateMessage(&msg);
                         DispatchMessageW(&msg);
                       }
                       return static_cast<int>(msg.wParam);
                     });
}

HWND Win32Desktop::hwnd(std::string_view label) const {
  DesktopWindow* window = app_->find(label);
  return window ? window->hwnd() : nullptr;
}

HWND Win32Desktop::loop_window() const {
  return app_->loop_window();
}

std::string Win32Desktop::message(std::string_view label) const {
  DesktopWindow* window = app_->find(label);
  return window ? window->message() : std::string();
}

}  // namespace tovra::framework::win32
