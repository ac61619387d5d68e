#pragma once
// The WebView2 page host behind create_page_host, with the runtime's entry point given: the
// program takes the loader's beside it; the tests give a stand-in runtime.
#include <string_view>

#include "framework/win32/page_host.hpp"
#include "framework/win32/webview2_interfaces.hpp"

namespace tovra::framework::win32 {

// The pages' origin. A host name under "localhost" never leaves the machine, and every request to
// it is answered by the program itself.
inline constexpr std::string_view kPageOrigin = "http://tovra.localhost";

std::expected<std::unique_ptr<PageHost>, Error> create_page_host_with(
    PageWindow& window, const PageServices& services, webview2::CreateEnvironment create);

}  // namespace tovra::framework::win32
