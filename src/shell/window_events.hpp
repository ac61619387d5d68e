#pragma once
// Windows are never closed, only hidden; the tray icon and its menu lead back to the main window
// or out of the program.
#include <string_view>

#include "framework/application.hpp"

namespace tovra::shell {

void on_window_event(framework::Window& window, framework::WindowEvent& event);
void on_tray_icon_event(framework::App& app, const framework::TrayIconEvent& event);
void on_tray_menu_event(framework::App& app, std::string_view item_id);

}  // namespace tovra::shell
