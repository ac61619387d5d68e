#include "shell/window_events.hpp"

#include "core/log.hpp"
#include "shell/main_window.hpp"
#include "shell/quitting.hpp"

namespace tovra::shell {

void on_window_event(framework::Window& window, framework::WindowEvent& event) {
  if (event.kind != framework::WindowEvent::Kind::CloseRequested) return;
  // The window and its page stay alive; a failed hide still keeps the window.
  (void)window.hide();
  event.prevent_close();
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
