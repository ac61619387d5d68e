#include "framework/gtk/gtk_desktop.hpp"

#include <cstdlib>

#include "core/log.hpp"
#include "framework/desktop_start.hpp"
#include "framework/gtk/desktop_app.hpp"
#include "framework/gtk/main_thread.hpp"
#include "framework/gtk/single_instance.hpp"

namespace tovra::framework::gtk {

namespace {

// Set before WebKit starts, for this process and the web processes it starts. The pages are
// drawn in software (see the views' settings), so WebKit's GPU frame path only adds threads, and
// its own poll of the machine's memory wakes every few seconds; each web process still watches
// its own memory. A value set from outside is kept.
void quiet_webkit() {
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  ::setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", 0);
}

}  // namespace

std::expected<std::unique_ptr<GtkDesktop>, Error> GtkDesktop::create(Builder builder,
                                                                     AppContext context) {
  quiet_webkit();
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(std::string(
        "cannot open the display: no graphical session (is DISPLAY or WAYLAND_DISPLAY set?)"));
  }
  mark_loop_thread();
  return std::unique_ptr<GtkDesktop>(
      new GtkDesktop(std::make_shared<DesktopApp>(std::move(builder), std::move(context))));
}

GtkDesktop::GtkDesktop(std::shared_ptr<DesktopApp> app) : app_(std::move(app)) {}

// The windows go with the desktop: their pages would otherwise go on calling into an application
// that may be gone. The desktop is destroyed on the loop's thread, once the loop has stopped.
GtkDesktop::~GtkDesktop() {
  app_->close_windows();
}

std::shared_ptr<App> GtkDesktop::handle() {
  return app_;
}

std::expected<void, Error> GtkDesktop::start() {
  return create_windows_and_set_up(app_);
}

std::optional<int> GtkDesktop::claim_single_instance() {
  const auto& single = app_->builder().single_instance;
  if (!single.enabled) return std::nullopt;
  const char* display = gdk_display_get_name(gdk_display_get_default());
  const auto place = instance_place(app_->context().identifier, display ? display : "");
  if (!place) {
    log::tagged("instance", "running without the single-instance check: " + place.error());
    return std::nullopt;
  }
  auto claim = claim_instance(place->folder, place->name, single.activate_running,
                              [app = app_, on_activate = single.on_activate] {
                                if (on_activate) on_activate(*app);
                              });
  if (claim.another_runs) return end_beside_running_instance(claim.problem);
  if (!claim.problem.empty())
    log::tagged("instance", "later starts cannot reach this one: " + claim.problem);
  instance_ = std::move(claim.lock);
  return std::nullopt;
}

int GtkDesktop::run() {
  return run_desktop([this] { return claim_single_instance(); }, [this] { return start(); },
                     [] {
                       gtk_main();
                       return 0;
                     });
}

GtkWidget* GtkDesktop::toplevel(std::string_view label) const {
  DesktopWindow* window = app_->find(label);
  return window ? GTK_WIDGET(window->gtk_window()) : nullptr;
}

WebKitWebView* GtkDesktop::webview(std::string_view label) const {
  DesktopWindow* window = app_->find(label);
  return window ? window->view() : nullptr;
}

}  // namespace tovra::framework::gtk
