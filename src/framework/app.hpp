#pragma once
// The desktop shell as the host sees it: the application handle, windows by label and events to
// the pages. Backends (gtk/, headless/) implement it; nothing here names a toolkit.
#include <cctype>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace tovra::framework {

// Error texts of window operations are the framework's own words; commands pass them on.
using Error = std::string;

struct TrayLayout;

// Desktop coordinates in physical pixels; a monitor left of or above the primary one has negative
// coordinates.
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const PhysicalRect&) const = default;
};

struct Monitor {
  std::optional<std::string> name;
  PhysicalSize size;          // the whole monitor
  PhysicalPosition position;  // its top-left corner on the desktop
  PhysicalRect work_area;     // the monitor without the panels and task bars docked to it
  double scale_factor = 1.0;  // physical pixels per logical pixel
  bool operator==(const Monitor&) const = default;
};

// Why pinning a window above the others failed: the window's handle could not be had, or the
// desktop refused the pin.
struct PinError {
  enum class Step { Handle, Pin };
  Step step = Step::Pin;
  Error text;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual std::expected<void, Error> show() = 0;
  virtual std::expected<void, Error> hide() = 0;
  virtual std::expected<void, Error> set_focus() = 0;
  virtual std::expected<bool, Error> is_visible() const = 0;
  // Sends `event` with `payload` to the pages of this window only.
  virtual std::expected<void, Error> emit(std::string_view event, const json::Ordered& payload) = 0;
  // Restores a minimized window; a window that is not minimized stays as it is.
  virtual std::expected<void, Error> unminimize() = 0;
  // The monitor that holds the window, shown or not (none when the desktop cannot tell).
  virtual std::expected<std::optional<Monitor>, Error> current_monitor() const = 0;
  virtual std::expected<std::optional<Monitor>, Error> primary_monitor() const = 0;
  // Moves the window's outer top-left corner; the size stays.
  virtual std::expected<void, Error> set_position(PhysicalPosition position) = 0;
  // Puts the window at the top of the always-on-top band without moving, resizing or
  // activating it. Pinning a hidden window does not show it.
  virtual std::expected<void, PinError> pin_on_top() = 0;
};

// The running application. Cheap to share; every command that takes "app" receives this handle.
class App {
 public:
  virtual ~App() = default;
  // The window with this label, or nullptr.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  // Sends `event` to the pages of every window.
  virtual std::expected<void, Error> emit_all(std::string_view event,
                                              const json::Ordered& payload) = 0;
  // Ends the process with `code`.
  virtual void exit(int code) = 0;
  // Puts the icon in the notification area; the backend keeps it for the life of the process.
  virtual std::expected<void, Error> build_tray(const TrayLayout& tray_setup) = 0;
  // Shows a desktop notification; an error when the desktop has no notification service.
  virtual std::expected<void, Error> notify(std::string_view title, std::string_view body) = 0;
  // Receives the folder the user chose, or none when the dialog was cancelled.
  using FolderChosen = std::function<void(std::optional<std::string>)>;
  // Opens the folder dialog and returns at once; `done` is called once, on the backend's thread,
  // when the user answers. A dialog that ends without an answer drops `done` uncalled.
  virtual void pick_folder(FolderChosen done) = 0;
  // Opens `url` with the user's default handler; only `check_shell_open_url`'s schemes.
  virtual std::expected<void, Error> open_url(std::string_view url) = 0;
};

// Shell-open takes web, e-mail and telephone addresses only, so no page can make the desktop run a
// program or open a local file.
inline std::expected<void, Error> check_shell_open_url(std::string_view url) {
  const auto refused = [&] { return std::unexpected("url not allowed: " + std::string(url)); };
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return refused();
  std::string scheme;
  for (const char c : url.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return refused();
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string_view rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    if (!rest.starts_with("//") || rest.size() == 2 || rest[2] == '/') return refused();
    return {};
  }
  if ((scheme == "mailto" || scheme == "tel") && !rest.empty()) return {};
  return refused();
}

}  // namespace tovra::framework
