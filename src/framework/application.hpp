#pragma once
// Assembling and running the desktop application: the context (configuration and window
// definitions), the builder with its handlers, the tray, and the backend's event loop.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"
#include "framework/dispatch.hpp"

namespace tovra::framework {

// Sizes and positions are logical pixels; an absent value leaves the toolkit's default.
struct WindowDefinition {
  std::string label;
  std::string page;  // the embedded document, "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  bool visible = false;  // every window is created hidden
  std::optional<std::array<int, 2>> min_size;
  std::optional<std::array<int, 2>> position;
  bool decorations = true;
  bool transparent = false;
  std::optional<std::array<std::uint8_t, 4>> background_color;  // red, green, blue, alpha
  bool shadow = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focus = true;
};

// A framework command ("plugin:window|set_size") and the window labels allowed to call it, as
// glob patterns.
struct CommandGrant {
  std::string command;
  std::vector<std::string> windows;
};

// One page file compiled into the program: its key ("/index.html"), its Brotli-compressed bytes
// and its size unpacked.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> stored;
  std::size_t size = 0;
};

// The page files, found through a perfect hash: slot `asset_key_hash(key, seed) % slots.size()`
// holds the index of the only entry that can have `key`, or -1.
struct EmbeddedAssets {
  std::span<const EmbeddedAsset> entries;
  std::span<const std::int32_t> slots;
  std::uint64_t seed = 0;
};

// FNV-1a over the key, started from `seed`, then mixed so that every bit of the seed reaches the
// low bits a table slot is taken from (plain FNV-1a's low bits see only the seed's low bits, so a
// build could try seeds for ever). The build's asset generator uses the same function.
constexpr std::uint64_t asset_key_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ seed;
  for (const char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

struct AppContext {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::string description;
  std::string package_name;
  std::vector<WindowDefinition> windows;
  // The resolved permission grant of the pages; a framework command not listed here is refused.
  std::vector<CommandGrant> grant;
  EmbeddedAssets assets;
  // The icon of every window, a PNG image; none leaves the desktop's default.
  std::span<const std::uint8_t> window_icon_png;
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

struct TrayLayout {
  std::vector<std::uint8_t> icon_png;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
  std::function<void(App&, const TrayIconEvent&)> on_icon_event;
  std::function<void(App&, std::string_view item_id)> on_menu_event;
  // Called on the event loop when the desktop cannot show the icon (no tray host), so that the
  // application can offer another way in.
  std::function<void(App&)> on_unavailable;
};

using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;
using SetupHandler = std::function<std::expected<void, Error>(const std::shared_ptr<App>&)>;

// One running instance per user, desktop session and home. A desktop backend settles it in
// run(), before any window exists: the first start holds the claim (a lock with a local socket
// beside it, or a named mutex with a message window); a later start asks the holder to come
// forward, unless told not to, and run() then answers without building anything.
struct SingleInstance {
  bool enabled = false;
  // In a later start: whether to ask the running instance to come forward.
  bool activate_running = true;
  // In the running instance, on the event loop: a later start asked it to come forward.
  std::function<void(App&)> on_activate;
};

struct Builder {
  std::vector<std::string> plugins;  // in registration order
  WindowEventHandler window_event_handler;
  SetupHandler setup;
  InvokeHandler invoke;
  SingleInstance single_instance;  // the headless backend has no desktop to share and ignores it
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
