/*
 * Turns window and tray events into hiding, showing or quitting. A close request hides the window
 * and is refused; on the main window it also starts the quit, but only once
 * quit_when_main_window_closes has registered an app. That app sits behind a mutex, and an atomic
 * flag next to it lets a single close start the quit. The tray's handlers take the app from their
 * caller instead.
 */
#include "shell/window_events.hpp"

#include <atomic>
#include <mutex>

#include "core/log.hpp"
#include "framework/runtime.hpp"
#include "shell/main_window.hpp"
#include "shell/quitting.hpp"

namespace tovra::shell {
namespace {

std::mutex quit_on_close_mutex;
std::shared_ptr<framework::App> quit_on_close;
std::atomic<bool> closing_quit_started{false};

std::shared_ptr<framework::App> app_to_quit_on_close() {
  std::lock_guard lock(quit_on_close_mutex);
  return quit_on_close;
}

}  // namespace

void quit_when_main_window_closes(std::shared_ptr<framework::App> app) {
  std::lock_guard lock(quit_on_close_mutex);
  quit_on_close = std::move(app);
  // A new registration arms the quit again after an earlier close has used it up.
  closing_quit_started = false;
}

void on_window_event(framework::Window& window, framework::WindowEvent& event) {
  if (event.kind != framework::WindowEvent::Kind::CloseRequested) return;
  // The window and its page stay alive; a failed hide still keeps the window.
  (void)window.hide();
  event.prevent_close();
  if (window.label() != kMainWindow) return;
  const auto app = app_to_quit_on_close();
  // The app is tested first, so a close with none registered leaves the flag unset.
  if (!app || closing_quit_started.exchange(true)) return;
  log::app_info("Main window closed without a tray \u2014 saving snapshot before exit");
  // Off the event loop, as `quit_app` does, so the window is gone while the snapshot is written.
  framework::Runtime::shared().post_blocking([app] { quit_after_snapshot(*app); });
}

void on_tray_icon_event(framework::App& app, const framework::TrayIconEvent& event) {
  using E = framework::TrayIconEvent;
  if (event.kind != E::Kind::Click || event.button != E::Button::Left ||
      event.state != E::ButtonState::Up)
    return;
  (void)show_main_window(app);
}

void on_tray_menu_event(framework::App& app, std::string_view item_id) {
  if (item_id == "open") {
    (void)show_main_window(app);
  } else if (item_id == "quit") {
    log::app_info("Quit requested \u2014 saving snapshot before exit");
    quit_after_snapshot(app);
  }
}

}  // namespace tovra::shell
