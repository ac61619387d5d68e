/*
 * Assembles the description of the application that the framework starts from: its identity, two
 * windows, the commands their pages may call, the embedded pages and the icon.
 * generate_app_context is the single entry point and builds a new value on each call. The window
 * labels tie the parts together, since every command grant names the windows it applies to by
 * label.
 */
#include "shell/app_context.hpp"

#include <initializer_list>
#include <string_view>

#include "platform/own_folders.hpp"
#include "shell/embedded_icons.hpp"

namespace tovra::shell {
namespace {

// An initializer_list only refers to its elements and does not own them, so this type suits the
// constant table below rather than values that are copied and kept. The strings are views of
// literals for the same use.
struct GrantedGroup {
  std::string_view group;
  std::initializer_list<std::string_view> commands;
};

// The framework commands the pages may call, from both windows. Running programs
// ("shell|execute", "shell|spawn") is granted to no page.
const GrantedGroup kGrantedCommands[] = {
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
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"shell", {"open"}},
};

// Flattens the table into one grant per command, named "plugin:<group>|<command>"; the entry
// "close" in group "window" becomes "plugin:window|close". A command reaches the grant only
// through the table, so allowing or withdrawing one is an edit there.
std::vector<framework::CommandGrant> resolved_grant() {
  std::vector<framework::CommandGrant> grant;
  for (const auto& group : kGrantedCommands) {
    for (const auto command : group.commands) {
      // These labels must equal the ones set in main_window and popup_window. Renaming a window
      // without changing this list would leave its pages without their grants. Both windows get
      // the same set, so a command added for one is open to the other as well.
      grant.push_back({"plugin:" + std::string(group.group) + "|" + std::string(command),
                       {"agent-popup", "main"}});
    }
  }
  return grant;
}

framework::WindowDefinition main_window() {
  framework::WindowDefinition w;
  w.label = "main";
  w.page = "index.html";
  w.title = "Tovra Carbolux";
  w.width = 400;
  w.height = 600;
  // Equal to the starting size, so the user can enlarge the window but not shrink it below 400 by
  // 600.
  w.min_size = {{400, 600}};
  // Without decorations the system draws no title bar or buttons. Moving, minimising and closing
  // from the page go through window commands such as start_dragging, minimize and close, which the
  // table above grants.
  w.decorations = false;
  w.transparent = true;
  w.background_color = {{9, 20, 193, 255}};
  w.shadow = true;
  w.resizable = true;
  return w;
}

// A small fixed-size window that stays above others and has no taskbar button. With no taskbar
// entry and no frame, the user has no system control for closing it or bringing it back.
framework::WindowDefinition popup_window() {
  framework::WindowDefinition w;
  w.label = "agent-popup";
  w.page = "popup.html";
  w.title = "Tovra Agent";
  w.width = 280;
  w.height = 260;
  // Only the starting place; set_position is among the granted commands, so a page can move the
  // window afterwards.
  w.position = {{0, 0}};
  w.decorations = false;
  w.transparent = true;
  w.shadow = false;
  w.resizable = false;
  w.always_on_top = true;
  w.skip_taskbar = true;
  return w;
}

}  // namespace

framework::AppContext generate_app_context() {
  framework::AppContext context;
  // Taken from the platform constant instead of being repeated, so the identifier given to the
  // framework cannot drift from the one the platform code defines.
  context.identifier = std::string(platform::kAppIdentifier);
  context.product_name = "Tovra";
  context.version = "0.3.1";
  context.description =
      "Tovra - Reduce your digital carbon footprint with file cleanup, startup optimization, and "
      "per-app energy insights";
  context.package_name = "app";
  context.windows = {main_window(), popup_window()};
  // Covers both windows listed above. A third window would need its label added in resolved_grant
  // before its pages could call any of these commands.
  context.grant = resolved_grant();
  context.assets = embedded_pages();
  context.window_icon_png = window_icon_png();
  return context;
}

}  // namespace tovra::shell
