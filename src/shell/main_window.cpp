#include "shell/main_window.hpp"

namespace tovra::shell {

std::expected<void, std::string> show_main_window(framework::App& app) {
  const auto window = app.window(kMainWindow);
  if (!window) return {};
  if (auto shown = window->show(); !shown) return std::unexpected(shown.error());
  if (auto focused = window->set_focus(); !focused) return std::unexpected(focused.error());
  return {};
}

}  // namespace tovra::shell
