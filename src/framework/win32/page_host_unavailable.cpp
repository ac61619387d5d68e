// Until the webview is hosted, every window shows why it has no page.
#include "framework/win32/page_host.hpp"

namespace tovra::framework::win32 {

std::expected<std::unique_ptr<PageHost>, Error> create_page_host(PageWindow&,
                                                                 const PageServices&) {
  return std::unexpected(Error("the pages cannot be shown on Windows yet"));
}

}  // namespace tovra::framework::win32
