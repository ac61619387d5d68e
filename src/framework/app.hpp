#pragma once
// The desktop shell as the host sees it: the application handle, windows by label and events to
// the pages. Backends (gtk/, headless/) implement it; nothing here names a toolkit.
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace tovra::framework {

// Error texts of window operations are the framework's own words; commands pass them on.
using Error = std::string;

struct TraySpec;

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
  virtual std::expected<void, Error> build_tray(const TraySpec& spec) = 0;
};

}  // namespace tovra::framework
