// The framework commands the pages use: event subscriptions, operations on the caller's own
// window, and shell open. Each runs on the event loop's thread, after the grant allowed it.
#include <cmath>

#include "framework/gtk/desktop_app.hpp"
#include "framework/gtk/permissions.hpp"
#include "framework/runtime.hpp"

namespace tovra::framework::gtk {
namespace {

constexpr std::string_view kPrefix = "plugin:";

// The argument texts name the command (without its group) and the key, as the router's do.
std::string invalid_arg(std::string_view command, std::string_view key,
                        std::string_view complaint) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(complaint);
}

std::expected<const json::Value*, Error> arg(const Call& call, std::string_view command,
                                             std::string_view key) {
  const json::Value* v =
      call.args.kind() == json::Value::Kind::Object ? call.args.find(key) : nullptr;
  if (v == nullptr)
    return std::unexpected(invalid_arg(
        command, key,
        "command " + std::string(command) + " missing required key " + std::string(key)));
  return v;
}

std::expected<double, Error> number_arg(const Call& call, std::string_view command,
                                        std::string_view key) {
  auto v = arg(call, command, key);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_number() || !std::isfinite((*v)->as_double()))
    return std::unexpected(
        invalid_arg(command, key, "invalid type: " + (*v)->describe() + ", expected a number"));
  return (*v)->as_double();
}

std::expected<std::string, Error> text_arg(const Call& call, std::string_view command,
                                           std::string_view key) {
  auto v = arg(call, command, key);
  if (!v) return std::unexpected(v.error());
  if ((*v)->kind() != json::Value::Kind::String)
    return std::unexpected(
        invalid_arg(command, key, "invalid type: " + (*v)->describe() + ", expected a string"));
  return (*v)->as_string();
}

std::expected<std::array<int, 2>, Error> size_args(const Call& call, std::string_view command,
                                                   std::string_view a, std::string_view b) {
  auto first = number_arg(call, command, a);
  if (!first) return std::unexpected(first.error());
  auto second = number_arg(call, command, b);
  if (!second) return std::unexpected(second.error());
  return std::array<int, 2>{static_cast<int>(std::lround(*first)),
                            static_cast<int>(std::lround(*second))};
}

void answer_null(Responder& responder) {
  responder.resolve("null");
}

// Centres the window on the work area of the monitor it is on (the primary one before it has
// been shown).
void centre(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void start_move_drag(GtkWindow* window) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

}  // namespace

bool DesktopApp::serve_framework_command(Call call) {
  if (!grant_allows(context_.grant, call.command, call.window_label)) return false;
  Responder& responder = *call.responder;
  const std::string_view full = call.command;
  const std::string_view name = full.substr(kPrefix.size());
  const std::string_view command = name.substr(name.find('|') + 1);

  if (name == "event|listen") {
    auto event = text_arg(call, command, "event");
    if (!event) return responder.reject(event.error()), true;
    auto handler = number_arg(call, command, "handler");
    if (!handler) return responder.reject(handler.error()), true;
    const std::uint64_t id = next_listener_id_++;
    listeners_.push_back(
        {call.window_label, std::move(*event), static_cast<std::int64_t>(*handler), id});
    responder.resolve(std::to_string(id));
    return true;
  }
  if (name == "event|unlisten") {
    auto event = text_arg(call, command, "event");
    if (!event) return responder.reject(event.error()), true;
    auto id = number_arg(call, command, "eventId");
    if (!id) return responder.reject(id.error()), true;
    std::erase_if(listeners_, [&](const Listener& l) {
      return l.label == call.window_label && l.event == *event && static_cast<double>(l.id) == *id;
    });
    answer_null(responder);
    return true;
  }
  if (name == "shell|open") {
    auto path = text_arg(call, command, "path");
    if (!path) return responder.reject(path.error()), true;
    if (auto allowed = check_shell_open_url(*path); !allowed)
      return responder.reject(allowed.error()), true;
    // Launching may wait on the desktop's services; keep it off the event loop.
    Runtime::shared().post_blocking(
        [app = call.app, responder = call.responder, url = std::move(*path)] {
          if (auto opened = app->open_url(url); !opened)
            responder->reject(opened.error());
          else
            answer_null(*responder);
        });
    return true;
  }
  if (name.starts_with("window|")) {
    DesktopWindow* window = find(call.window_label);
    if (window == nullptr) {
      responder.reject("window " + call.window_label + " is closed");
      return true;
    }
    serve_window_command(command, *window, call);
    return true;
  }
  // Granted but not offered by this desktop.
  responder.reject(command_not_found_text(full));
  return true;
}

void DesktopApp::serve_window_command(std::string_view command, DesktopWindow& window,
                                      const Call& call) {
  Responder& responder = *call.responder;
  GtkWindow* w = window.gtk_window();
  if (command == "set_size" || command == "set_min_size") {
    auto size = size_args(call, command, "width", "height");
    if (!size) return responder.reject(size.error());
    if ((*size)[0] <= 0 || (*size)[1] <= 0)
      return responder.reject(invalid_arg(command, "width", "the size must be positive"));
    if (command == "set_size")
      window.resize((*size)[0], (*size)[1]);
    else
      window.set_min_size((*size)[0], (*size)[1]);
  } else if (command == "set_position") {
    auto position = size_args(call, command, "x", "y");
    if (!position) return responder.reject(position.error());
    gtk_window_move(w, (*position)[0], (*position)[1]);
  } else if (command == "center") {
    centre(w);
  } else if (command == "minimize") {
    gtk_window_iconify(w);
  } else if (command == "is_maximized") {
    return responder.resolve(gtk_window_is_maximized(w) ? "true" : "false");
  } else if (command == "is_visible") {
    return responder.resolve(gtk_widget_get_visible(GTK_WIDGET(w)) ? "true" : "false");
  } else if (command == "maximize") {
    gtk_window_maximize(w);
  } else if (command == "unmaximize") {
    gtk_window_unmaximize(w);
  } else if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    toggle_maximize(w);
  } else if (command == "close") {
    window.request_close();
  } else if (command == "start_dragging") {
    start_move_drag(w);
  } else if (command == "show") {
    gtk_widget_show(GTK_WIDGET(w));
  } else if (command == "hide") {
    gtk_widget_hide(GTK_WIDGET(w));
  } else if (command == "set_focus") {
    gtk_window_present(w);
  } else {
    return responder.reject(command_not_found_text(call.command));
  }
  answer_null(responder);
}

}  // namespace tovra::framework::gtk
