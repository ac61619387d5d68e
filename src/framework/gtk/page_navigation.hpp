#pragma once
// Keeps a window's webview on our own pages.
#include <webkit2/webkit2.h>

namespace tovra::framework::gtk {

class DesktopWindow;

// Refuses navigations away from our pages' origin (a web link the user follows opens in their
// browser instead) and files or addresses dragged in from outside, which the webview would
// otherwise open in place of the page. The handlers are connected with `window` as their data.
void keep_on_own_pages(WebKitWebView* view, DesktopWindow& window);

}  // namespace tovra::framework::gtk
