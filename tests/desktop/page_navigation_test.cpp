// The windows keep their own pages: a link to another origin opens in the user's browser, a page
// sent to a local file stays, and a file dropped on the window is not opened in it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "desktop/desktop_harness.hpp"
// Last: the X headers define macros that clash with ordinary names.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace tovra::desktop_test {
namespace {

using ::testing::HasSubstr;

// Loopback ports nothing listens on and that the webview does not bar.
constexpr const char* kElsewhere = "http://127.0.0.1:65000/elsewhere";
constexpr const char* kScripted = "http://127.0.0.1:65000/scripted";

// Loads the main page afresh and marks its document, so each step starts from our own page.
void fresh_page(WebKitWebView* view) {
  webkit_web_view_load_uri(view, "tovra://localhost/index.html");
  pump_until([&] { return !webkit_web_view_is_loading(view); });
  script_text(view, "window.marked = true; return 'marked';");
}

// What the page of `view` is: its address and whether the document is still the one marked.
void print_page(const char* step, WebKitWebView* view) {
  std::printf("%s: %s %s\n", step, webkit_web_view_get_uri(view),
              script_text(view, "return String(window.marked === true);").c_str());
  std::fflush(stdout);
}

void give_file(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
  gchar* uris[] = {static_cast<gchar*>(uri), nullptr};
  gtk_selection_data_set_uris(data, uris);
  std::puts("the drop target asked for the file");
}

bool drag_over = false;

void drag_ended(GtkWidget*, GdkDragContext*, gpointer) {
  std::puts("drag ended");
  drag_over = true;
}

// A window that offers `file_uri` for dragging, as a file manager does.
GtkWidget* file_source(const std::string& file_uri, int x, int y) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 100);
  gtk_window_move(GTK_WINDOW(window), x, y);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(box);
  g_signal_connect_data(
      box, "drag-data-get", G_CALLBACK(give_file), g_strdup(file_uri.c_str()),
      [](gpointer data, GClosure*) { g_free(data); }, static_cast<GConnectFlags>(0));
  g_signal_connect(box, "drag-end", G_CALLBACK(drag_ended), nullptr);
  gtk_widget_show_all(window);
  return window;
}

// Drags with the real pointer from (from_x, y) to (to_x, y) and lets go, through the X server's
// test extension.
void drag_pointer(int from_x, int to_x, int y) {
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const auto move = [&](int to) {
    XTestFakeMotionEvent(x, -1, to, y, CurrentTime);
    XFlush(x);
    pump_for(30ms);
  };
  move(from_x);
  pump_for(200ms);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XFlush(x);
  pump_for(200ms);
  for (int at = from_x; at <= to_x; at += 25) move(at);
  move(to_x);
  pump_for(500ms);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XFlush(x);
  pump_for(1500ms);
}

// Role: a desktop whose GLib meets the test's folders (and so its stand-in browser) first. Below
// the windows other tests place, so a test running beside it does not cover them.
int navigation_run(int, char**) {
  Desktop desktop;
  WebKitWebView* view = desktop.view("main");
  GtkWindow* main = GTK_WINDOW(desktop.gtk().toplevel("main"));
  gtk_window_move(main, 600, 620);
  if (!desktop.app()->window("main")->show()) return 2;
  if (!pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); })) return 2;
  script_text(view, "window.marked = true; return 'marked';");
  print_page("before", view);

  script_text(view, std::string("const a = document.createElement('a'); a.href = '") + kElsewhere +
                        "'; a.textContent = 'elsewhere'; document.body.append(a); a.click(); "
                        "return 'clicked';");
  pump_for(1500ms);
  print_page("after a link to another origin", view);

  fresh_page(view);

  script_text(view, std::string("setTimeout(() => { location.href = '") + kScripted +
                        "'; }, 10); return 'sent';");
  pump_for(1500ms);
  print_page("after a script sent the page to another origin", view);

  fresh_page(view);

  const auto dropped = std::filesystem::path(g_get_user_data_dir()) / "dropped.txt";
  std::FILE* file = std::fopen(dropped.c_str(), "w");
  if (file != nullptr) std::fclose(file);
  const std::string dropped_uri = "file://" + dropped.string();
  GtkWidget* source = file_source(dropped_uri, 40, 900);
  if (!pump_until([&] { return gtk_widget_get_mapped(source); })) return 2;
  pump_for(300ms);
  drag_pointer(100, 800, 950);
  pump_until([] { return drag_over; }, 10s);
  pump_until([&] { return !webkit_web_view_is_loading(view); }, 5s);
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  GdkWindow* under = gdk_device_get_window_at_position(pointer, nullptr, nullptr);
  const bool over_main =
      under != nullptr && gdk_window_get_toplevel(under) == gtk_widget_get_window(GTK_WIDGET(main));
  std::printf("let go over the main window: %s\n", over_main ? "yes" : "no");
  std::fflush(stdout);
  print_page("after a file was dropped", view);
  return 0;
}

const ChildRole navigation_role("navigation-run", navigation_run);

// A stand-in for the user's browser: it writes down the addresses it is given.
std::filesystem::path install_browser(const std::filesystem::path& root) {
  const auto opened = root / "opened.txt";
  const auto program = root / "browser";
  testing::write_file(program, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  testing::write_file(
      root / "data" / "applications" / "tovra-test-browser.desktop",
      "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + program.string() +
          " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  testing::write_file(root / "config" / "mimeapps.list",
                      "[Default Applications]\n"
                      "x-scheme-handler/http=tovra-test-browser.desktop\n"
                      "x-scheme-handler/https=tovra-test-browser.desktop\n");
  return opened;
}

TEST(PageNavigation, LinksElsewhereAndDroppedFilesLeaveThePageWhereItWas) {
  DesktopEnvironment environment;
  const auto opened = install_browser(environment.root());
  auto child = start_child_role("navigation-run");
  std::string out;
  ASSERT_EQ(finish(child, out, 90s), 0) << out;

  const std::string here = "tovra://localhost/index.html true\n";
  EXPECT_THAT(out, HasSubstr("before: " + here));
  EXPECT_THAT(out, HasSubstr("after a link to another origin: " + here));
  EXPECT_THAT(out, HasSubstr("after a script sent the page to another origin: " + here));
  // The drag really reached the window; it was let go there and came to nothing.
  EXPECT_THAT(out, HasSubstr("drag ended"));
  EXPECT_THAT(out, HasSubstr("let go over the main window: yes"));
  EXPECT_THAT(out, HasSubstr("after a file was dropped: " + here));
  EXPECT_TRUE(pump_until([&] { return std::filesystem::exists(opened); }, 5s)) << out;
  EXPECT_EQ(testing::read_file(opened), std::string(kElsewhere) + "\n");
}

}  // namespace
}  // namespace tovra::desktop_test
