#include "framework/gtk/gtk_desktop.hpp"

#include <cstdio>

#include "framework/gtk/desktop_app.hpp"
#include "framework/gtk/main_thread.hpp"

namespace tovra::framework::gtk {

std::expected<std::unique_ptr<GtkDesktop>, Error> GtkDesktop::create(Builder builder,
                                                                     AppContext context) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(std::string(
        "cannot open the display: no graphical session (is DISPLAY or WAYLAND_DISPLAY set?)"));
  }
  mark_main_thread();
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
  if (auto created = app_->create_windows(); !created) return created;
  if (const auto& setup = app_->builder().setup) return setup(app_);
  return {};
}

int GtkDesktop::run() {
  if (auto started = start(); !started) {
    std::fprintf(stderr, "error while running the application: %s\n", started.error().c_str());
    return 1;
  }
  gtk_main();
  return 0;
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
