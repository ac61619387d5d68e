#pragma once
// Windows are never closed, only hidden; the tray icon and its menu lead back to the main window
// or out of the program. Without a tray icon, closing the main window is the way out.
#include <memory>
#include <string_view>

#include "framework/application.hpp"

namespace tovra::shell {

void on_window_event(framework::Window& window, framework::WindowEvent& event);
void on_tray_icon_event(framework::App& app, const framework::TrayIconEvent& event);
void on_tray_menu_event(framework::App& app, std::string_view item_id);

// From now on a close of the main window quits `app` as the tray's "quit" would (none: it only
// hides again). For a desktop without a tray, where the hidden window could not be reached.
void quit_when_main_window_closes(std::shared_ptr<framework::App> app);

}  // namespace tovra::shell
