/* The peer of the desktop benches: the least a WebKitGTK program does to show a page.
 *   minimal_webkit_window blank   shows a window on about:blank and runs until it is ended
 *   minimal_webkit_window paint   shows a window on a page whose script adds an element to #root,
 *                                 prints "first page painted after N ms" (counted from just before
 *                                 gtk_init, as the desktop test counts from before its desktop,
 *                                 whose creation sets the toolkit up) once the page shows it, and
 *                                 exits
 *   minimal_webkit_window tick    shows a window on a page whose script changes one number every
 *                                 5 s and nothing else, drawn as the desktop draws its pages (in
 *                                 software, without WebKit's GPU frame path and memory poll): the
 *                                 least a page polled every 5 s costs at rest; runs until ended.
 *                                 With TOVRA_FLOOR_DRAWS set, keeps the number of times the view
 *                                 was drawn (its repaints) in the file it names.
 * Built by the bench scripts: cc minimal_webkit_window.c $(pkg-config --cflags --libs
 * webkit2gtk-4.1). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static struct timespec started;
static gboolean asking = FALSE;

static long long elapsed_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)(now.tv_sec - started.tv_sec) * 1000 + (now.tv_nsec - started.tv_nsec) / 1000000;
}

static void answered(GObject* view, GAsyncResult* result, gpointer data) {
  (void)data;
  asking = FALSE;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, NULL);
  if (value == NULL) return;
  gboolean shown = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  g_object_unref(value);
  if (!shown) return;
  printf("first page painted after %lld ms\n", elapsed_ms());
  fflush(stdout);
  gtk_main_quit();
}

static gboolean ask(gpointer view) {
  if (asking) return G_SOURCE_CONTINUE;
  asking = TRUE;
  const char* script = "document.querySelector('#root > *') !== null";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script, -1, NULL, NULL, NULL,
                                      answered, NULL);
  return G_SOURCE_CONTINUE;
}

static long draws = 0;

/* Rewritten at each repaint: the floor repaints once every 5 s. */
static gboolean drawn(GtkWidget* widget, cairo_t* cr, gpointer path) {
  (void)widget;
  (void)cr;
  FILE* out = fopen((const char*)path, "w");
  if (out != NULL) {
    fprintf(out, "%ld\n", ++draws);
    fclose(out);
  }
  return FALSE;
}

int main(int argc, char** argv) {
  gboolean paint = argc > 1 && strcmp(argv[1], "paint") == 0;
  gboolean tick = argc > 1 && strcmp(argv[1], "tick") == 0;
  if (tick) {
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", 0);
  }
  clock_gettime(CLOCK_MONOTONIC, &started);
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 600);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  if (paint) {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              "<!doctype html><html><body><div id=\"root\"></div><script>"
                              "document.getElementById('root').appendChild("
                              "document.createElement('div'));</script></body></html>",
                              "http://localhost/");
    g_timeout_add(5, ask, view);
  } else if (tick) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              "<!doctype html><html><body><div id=\"n\">0</div><script>"
                              "let n = 0; setInterval(function () {"
                              "document.getElementById('n').textContent = String(++n);"
                              "}, 5000);</script></body></html>",
                              "http://localhost/");
  } else {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  }
  const char* draws_file = getenv("TOVRA_FLOOR_DRAWS");
  if (tick && draws_file != NULL && *draws_file)
    g_signal_connect_after(view, "draw", G_CALLBACK(drawn), (gpointer)draws_file);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
