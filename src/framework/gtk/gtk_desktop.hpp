#pragma once
// The desktop backend on GTK3 and WebKitGTK: windows with their webviews, the pages served from
// inside the program, the bridge between pages and host, the tray, notifications, the folder
// dialog and shell open. Toolkit objects live on the event loop's thread (the one that created
// the desktop); the App handle may be used from any thread.
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "framework/application.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace tovra::framework::gtk {

class DesktopApp;
class InstanceLock;

class GtkDesktop final : public Application {
 public:
  // Opens the display; an error when there is none. The calling thread becomes the event loop's.
  static std::expected<std::unique_ptr<GtkDesktop>, Error> create(Builder builder,
                                                                  AppContext context);
  ~GtkDesktop() override;

  std::shared_ptr<App> handle() override;
  // Creates every window hidden with its page loading, then runs the setup step once.
  std::expected<void, Error> start();
  // Settles the single instance (answering 0 at once when another runs), then start(), then the
  // event loop until App::exit ends the process.
  int run() override;

  // The toolkit objects of a window (nullptr when there is none); event loop's thread only.
  GtkWidget* toplevel(std::string_view label) const;
  WebKitWebView* webview(std::string_view label) const;

 private:
  explicit GtkDesktop(std::shared_ptr<DesktopApp> app);
  // The exit code of this start when another instance runs (asked to come forward unless told
  // not to): 0, or 1 when it did not answer.
  std::optional<int> claim_single_instance();

  std::shared_ptr<DesktopApp> app_;
  std::unique_ptr<InstanceLock> instance_;
};

}  // namespace tovra::framework::gtk
