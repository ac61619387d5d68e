// This program's desktop on Windows: Win32 windows with WebView2 and the notification-area icon.
// Until that backend is written the program starts, says so and ends.
#include "framework/application.hpp"

namespace tovra::framework {

std::expected<std::unique_ptr<Application>, Error> build_application(Builder, AppContext) {
  return std::unexpected(Error("the Windows desktop is not available yet"));
}

}  // namespace tovra::framework
