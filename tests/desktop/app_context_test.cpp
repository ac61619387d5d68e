// The configuration compiled into the program: the pages' grant and the windows as they come up.
#include "shell/app_context.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "desktop/desktop_harness.hpp"

namespace tovra::desktop_test {
namespace {

TEST(AppContext, GrantsExactlyTheFrameworkCommandsThePagesMayCallToBothWindows) {
  // Every entry matters: a typo in one the pages use would leave them refused at run time.
  const std::map<std::string, std::set<std::string>> expected = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
        "framework_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors",
        "center",
        "close",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "set_focus",
        "set_min_size",
        "set_position",
        "set_size",
        "show",
        "start_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"notification",
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
        "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
        "register_action_types", "register_listener", "remove_active", "request_permission",
        "show"}},
      // Running programs is granted to no page.
      {"shell", {"open"}},
  };
  std::set<std::string> want;
  for (const auto& [group, commands] : expected)
    for (const auto& command : commands) want.insert("plugin:" + group + "|" + command);

  const auto context = shell::generate_app_context();
  std::set<std::string> got;
  for (const auto& grant : context.grant) {
    EXPECT_TRUE(got.insert(grant.command).second) << "listed twice: " << grant.command;
    EXPECT_EQ(grant.windows, (std::vector<std::string>{"agent-popup", "main"})) << grant.command;
  }
  EXPECT_EQ(got, want);
}

GtkWindow* toplevel(Desktop& desktop, const std::string& label) {
  return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(desktop.view(label))));
}

TEST(AppContext, WindowsComeUpWithTheirAttributes) {
  DesktopEnvironment environment;
  const auto context = shell::generate_app_context();
  ASSERT_EQ(context.windows.size(), 2u);
  const auto& main_def = context.windows[0];
  const auto& popup_def = context.windows[1];
  EXPECT_EQ(main_def.label, "main");
  EXPECT_EQ(popup_def.label, "agent-popup");
  EXPECT_TRUE(popup_def.always_on_top);
  EXPECT_FALSE(main_def.always_on_top);

  Desktop desktop(context);
  GtkWindow* main = toplevel(desktop, "main");
  GtkWindow* popup = toplevel(desktop, "agent-popup");
  EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(main));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(popup));
  EXPECT_TRUE(gtk_window_get_resizable(main));
  EXPECT_FALSE(gtk_window_get_resizable(popup));
  EXPECT_FALSE(gtk_window_get_decorated(main));
  EXPECT_FALSE(gtk_window_get_decorated(popup));

  // The main window cannot be made smaller than 400 x 600.
  ASSERT_TRUE(desktop.app()->window("main")->show());
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main)); }));
  gtk_window_resize(main, 100, 100);
  pump_for(300ms);
  int width = 0, height = 0;
  gtk_window_get_size(main, &width, &height);
  EXPECT_GE(width, 400);
  EXPECT_GE(height, 600);
}

}  // namespace
}  // namespace tovra::desktop_test
