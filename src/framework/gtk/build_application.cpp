// This program's desktop is GTK with WebKitGTK.
#include "framework/application.hpp"
#include "framework/gtk/gtk_desktop.hpp"

namespace tovra::framework {

// Creates the GTK desktop from the builder and context and hands ownership to the caller as a
// plain Application, or returns the creation error unchanged.
std::expected<std::unique_ptr<Application>, Error> build_application(Builder builder,
                                                                     AppContext context) {
  // Both arguments are given up here, so nothing below may read them, even on failure.
  auto desktop = gtk::GtkDesktop::create(std::move(builder), std::move(context));
  if (!desktop) return std::unexpected(desktop.error());
  return std::unique_ptr<Application>(std::move(*desktop));
}

}  // namespace tovra::framework
