// The desktop tests' entry. With TOVRA_DESKTOP_TEST_ROLE=hidden-run the process is instead the
// whole host started as the autostart entry starts it; once its main page has loaded it asks to
// quit through that page, as a page would (see desktop_start_test.cpp). Other roles are
// registered by the tests that start them (ChildRole).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop/desktop_harness.hpp"
#include "shell/startup.hpp"

namespace {

// Prints the page of every window on screen, so the test can tell which were shown.
void print_shown_windows() {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    if (!gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    const char* uri = child != nullptr && WEBKIT_IS_WEB_VIEW(child)
                          ? webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child))
                          : nullptr;
    std::fprintf(stderr, "shown in a hidden start: %s\n", uri != nullptr ? uri : "(no page)");
  }
  g_list_free(toplevels);
}

void print_and_quit(GObject* source, GAsyncResult* result, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(source);
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr)) {
    char* text = jsc_value_to_string(value);
    std::fprintf(stderr, "local storage held: %s\n", text);
    g_free(text);
    g_object_unref(value);
  }
  const char* quit = "window.__TOVRA_HOST__.invoke('quit_app', {});";
  webkit_web_view_evaluate_javascript(view, quit, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs on the host's event loop every 100 ms until it has asked to quit.
gboolean quit_when_up(gpointer) {
  WebKitWebView* view = tovra::desktop_test::settled_main_page();
  if (view == nullptr) return G_SOURCE_CONTINUE;
  print_shown_windows();
  // What an earlier run left in local storage, then a value for the next run, then quit.
  const char* script =
      "const earlier = localStorage.getItem('tovra:restart-check');"
      "localStorage.setItem('tovra:restart-check', 'written before quitting');"
      "String(earlier);";
  webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, print_and_quit,
                                      nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  const char* role = std::getenv("TOVRA_DESKTOP_TEST_ROLE");
  if (role != nullptr) {
    if (const auto body = tovra::desktop_test::child_role(role)) {
      const int code = body(argc, argv);
      std::fflush(nullptr);
      std::_Exit(code);
    }
  }
  if (role != nullptr && std::strcmp(role, "hidden-run") == 0) {
    g_timeout_add(100, quit_when_up, nullptr);
    const int code = tovra::shell::run(argc, argv);
    std::fflush(nullptr);
    std::_Exit(code);
  }
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // The webviews' processes and the runtime's threads are not torn down under a test's feet.
  std::fflush(nullptr);
  std::_Exit(result);
}
