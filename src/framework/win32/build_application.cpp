// This program's desktop on Windows: Win32 windows with their pages and the notification-area icon.
#include "framework/application.hpp"
#include "framework/win32/win32_desktop.hpp"

namespace tovra::framework {

std::expected<std::unique_ptr<Application>, Error> build_application(Builder builder,
                                                                     AppContext context) {
  auto desktop = win32::Win32Desktop::create(std::move(builder), std::move(context));
  if (!desktop) return std::unexpected(desktop.error());
  return std::unique_ptr<Application>(std::move(*desktop));
}

}  // namespace tovra::framework
