#pragma once
// The application context built at start-up: identity, the two windows (both created hidden), the
// pages' permission grant and the page files compiled into the program.
#include "framework/application.hpp"

namespace tovra::shell {

// The process's application identity for the taskbar and notifications.
inline constexpr std::string_view kAppIdentifier = "com.tovra.app.Tovra";

framework::AppContext generate_app_context();

// The page build, compressed into the program at build time (generated source).
framework::EmbeddedAssets embedded_pages();

}  // namespace tovra::shell
