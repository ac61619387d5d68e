// The window operations the pages' framework commands reach, on a GTK window. Event loop's
// thread only; the framework commands check the grant before any of these runs.
#include "framework/gtk/desktop_app.hpp"

namespace tovra::framework::gtk {
namespace {

// Centres a window of `size` on the work area of the monitor it is on (the primary one before it
// has been shown).
void centre(GtkWindow* window, std::array<int, 2> size) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const auto [width, height] = size;
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void start_move_drag(GtkWindow* window) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

}  // namespace

void DesktopWindowControls::set_size(int width, int height) {
  window_.resize(width, height);
}
void DesktopWindowControls::set_min_size(int width, int height) {
  window_.set_min_size(width, height);
}
void DesktopWindowControls::set_position(int x, int y) {
  gtk_window_move(window_.gtk_window(), x, y);
}
void DesktopWindowControls::center() {
  // The size being set, not the old one the toolkit reports until the window system answers.
  centre(window_.gtk_window(), window_.coming_size());
}
void DesktopWindowControls::minimize() {
  gtk_window_iconify(window_.gtk_window());
}
void DesktopWindowControls::maximize() {
  gtk_window_maximize(window_.gtk_window());
}
void DesktopWindowControls::unmaximize() {
  gtk_window_unmaximize(window_.gtk_window());
}
bool DesktopWindowControls::is_maximized() const {
  return gtk_window_is_maximized(window_.gtk_window());
}
bool DesktopWindowControls::is_visible() const {
  return gtk_widget_get_visible(GTK_WIDGET(window_.gtk_window()));
}
void DesktopWindowControls::request_close() {
  window_.request_close();
}
void DesktopWindowControls::start_dragging() {
  start_move_drag(window_.gtk_window());
}
void DesktopWindowControls::show() {
  gtk_widget_show(GTK_WIDGET(window_.gtk_window()));
}
void DesktopWindowControls::hide() {
  gtk_widget_hide(GTK_WIDGET(window_.gtk_window()));
}
void DesktopWindowControls::set_focus() {
  gtk_window_present(window_.gtk_window());
}

}  // namespace tovra::framework::gtk
