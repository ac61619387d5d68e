#pragma once
// Showing and focusing the main window, for the tray, the fallback show and `show_window`.
#include <expected>
#include <string>

#include "framework/app.hpp"

namespace tovra::shell {

inline constexpr std::string_view kMainWindow = "main";

// A missing window is no failure; a failing show or focus answers the framework's text.
std::expected<void, std::string> show_main_window(framework::App& app);

}  // namespace tovra::shell
