#pragma once
// Assembling and running the desktop application: the context (configuration and window
// definitions), the builder with its handlers, the tray, and the backend's event loop.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"
#include "framework/dispatch.hpp"

namespace tovra::framework {

struct WindowDefinition {
  std::string label;
  std::string page;  // the embedded document, "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  bool visible = false;  // every window is created hidden
};

struct AppContext {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::vector<WindowDefinition> windows;
};

struct WindowEvent {
  enum class Kind { CloseRequested, Other };
  Kind kind = Kind::Other;
  bool close_prevented = false;
  void prevent_close() { close_prevented = true; }
};

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class ButtonState { Down, Up };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  ButtonState state = ButtonState::Up;
};

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TraySpec {
  std::vector<std::uint8_t> icon_png;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
  std::function<void(App&, const TrayIconEvent&)> on_icon_event;
  std::function<void(App&, std::string_view item_id)> on_menu_event;
};

using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;
using SetupHandler = std::function<std::expected<void, Error>(const std::shared_ptr<App>&)>;

struct Builder {
  std::vector<std::string> plugins;  // in registration order
  WindowEventHandler window_event_handler;
  SetupHandler setup;
  InvokeHandler invoke;
};

class Application {
 public:
  virtual ~Application() = default;
  virtual std::shared_ptr<App> handle() = 0;
  // Runs the event loop on the calling thread: calls the setup step once, then serves events
  // until App::exit; answers the exit code (or a non-zero code when setup failed).
  virtual int run() = 0;
};

// Builds the application with the backend this program was compiled with.
std::expected<std::unique_ptr<Application>, Error> build_application(Builder builder,
                                                                     AppContext context);

}  // namespace tovra::framework
