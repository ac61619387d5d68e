#include "framework/framework_commands.hpp"

#include <array>
#include <cmath>

#include "framework/runtime.hpp"

namespace tovra::framework {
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

std::expected<std::array<int, 2>, Error> pair_args(const Call& call, std::string_view command,
                                                   std::string_view a, std::string_view b) {
  auto first = number_arg(call, command, a);
  if (!first) return std::unexpected(first.error());
  auto second = number_arg(call, command, b);
  if (!second) return std::unexpected(second.error());
  return std::array<int, 2>{static_cast<int>(std::lround(*first)),
                            static_cast<int>(std::lround(*second))};
}

void serve_window_command(std::string_view command, WindowControls& window, const Call& call) {
  Responder& responder = *call.responder;
  if (command == "set_size" || command == "set_min_size") {
    auto size = pair_args(call, command, "width", "height");
    if (!size) return responder.reject(size.error());
    if ((*size)[0] <= 0 || (*size)[1] <= 0)
      return responder.reject(invalid_arg(command, "width", "the size must be positive"));
    if (command == "set_size")
      window.set_size((*size)[0], (*size)[1]);
    else
      window.set_min_size((*size)[0], (*size)[1]);
  } else if (command == "set_position") {
    auto position = pair_args(call, command, "x", "y");
    if (!position) return responder.reject(position.error());
    window.set_position((*position)[0], (*position)[1]);
  } else if (command == "center") {
    window.center();
  } else if (command == "minimize") {
    window.minimize();
  } else if (command == "is_maximized") {
    return responder.resolve(window.is_maximized() ? "true" : "false");
  } else if (command == "is_visible") {
    return responder.resolve(window.is_visible() ? "true" : "false");
  } else if (command == "maximize") {
    window.maximize();
  } else if (command == "unmaximize") {
    window.unmaximize();
  } else if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    if (window.is_maximized())
      window.unmaximize();
    else
      window.maximize();
  } else if (command == "close") {
    window.request_close();
  } else if (command == "start_dragging") {
    window.start_dragging();
  } else if (command == "show") {
    window.show();
  } else if (command == "hide") {
    window.hide();
  } else if (command == "set_focus") {
    window.set_focus();
  } else {
    return responder.reject(command_not_found_text(call.command));
  }
  responder.resolve("null");
}

}  // namespace

bool serve_framework_command(Call call, const std::vector<CommandGrant>& grant,
                             EventListeners& listeners, WindowControls* window) {
  if (!grant_allows(grant, call.command, call.window_label)) return false;
  Responder& responder = *call.responder;
  const std::string_view full = call.command;
  const std::string_view name = full.substr(kPrefix.size());
  const std::string_view command = name.substr(name.find('|') + 1);

  if (name == "event|listen") {
    auto event = text_arg(call, command, "event");
    if (!event) return responder.reject(event.error()), true;
    auto handler = number_arg(call, command, "handler");
    if (!handler) return responder.reject(handler.error()), true;
    const auto id =
        listeners.add(call.window_label, std::move(*event), static_cast<std::int64_t>(*handler));
    responder.resolve(std::to_string(id));
    return true;
  }
  if (name == "event|unlisten") {
    auto event = text_arg(call, command, "event");
    if (!event) return responder.reject(event.error()), true;
    auto id = number_arg(call, command, "eventId");
    if (!id) return responder.reject(id.error()), true;
    // Ids are whole numbers from 1; any other number ends nothing.
    if (*id >= 1 && *id == std::floor(*id) && *id < 18446744073709551616.0)
      listeners.remove(call.window_label, *event, static_cast<std::uint64_t>(*id));
    responder.resolve("null");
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
            responder->resolve("null");
        });
    return true;
  }
  if (name.starts_with("window|")) {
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

}  // namespace tovra::framework
