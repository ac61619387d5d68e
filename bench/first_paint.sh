#!/usr/bin/env bash
# The main window's first paint under Xvfb: from starting the program until one of its windows
# shows drawn page content on the screen, next to a minimal WebKitGTK window (built here) showing
# a page of the same look, in the same X server; medians of several alternating rounds (run by
# hand, after tools/build). Usage: bench/first_paint.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# The peer: one window of the size the main window first shows (sign-in), one page.
cat >"$root/peer.c" <<'C'
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
static const char *page =
    "<!doctype html><html style='background:#0914c1'><body style='margin:0;height:100vh;"
    "background:linear-gradient(135deg,#0914C1 0%,#1ECB77 100%);color:#fff;"
    "font-family:sans-serif'><h1 style='margin:0;padding:40px'>Sign in</h1>"
    "<p style='padding:0 40px'>Email</p><p style='padding:0 40px'>Password</p></body></html>";
int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 600);
  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
C
# The probe: starts a program, then reads the screen every few milliseconds until a mapped
# top-level window of at least 200x200 shows many colours (a page drawn, not a blank or a plain
# background), prints the milliseconds since the start and ends the program.
cat >"$root/probe.c" <<'C'
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
static int ignore(Display *d, XErrorEvent *e) { (void)d; (void)e; return 0; }
static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}
static int colours(XImage *img) {
  unsigned long seen[64];
  int n = 0;
  for (int y = 0; y < img->height; y += 2)
    for (int x = 0; x < img->width; x += 2) {
      unsigned long p = XGetPixel(img, x, y) & 0xffffff;
      int known = 0;
      for (int i = 0; i < n && !known; ++i) known = seen[i] == p;
      if (!known) { seen[n++] = p; if (n == 64) return n; }
    }
  return n;
}
int main(int argc, char **argv) {
  Display *d = XOpenDisplay(NULL);
  if (!d) { fprintf(stderr, "no display\n"); return 1; }
  XSetErrorHandler(ignore);
  Window root = DefaultRootWindow(d);
  const double start = now_ms();
  pid_t child = fork();
  if (child == 0) { execvp(argv[1], argv + 1); _exit(127); }
  double painted = -1;
  while (painted < 0 && now_ms() - start < 30000) {
    Window r, p, *kids = NULL;
    unsigned int n = 0;
    if (XQueryTree(d, root, &r, &p, &kids, &n)) {
      for (unsigned int i = 0; i < n && painted < 0; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
        if (a.width < 200 || a.height < 200) continue;
        int x = a.x < 0 ? 0 : a.x, y = a.y < 0 ? 0 : a.y;
        int w = a.width, h = a.height;
        if (x + w > WidthOfScreen(a.screen)) w = WidthOfScreen(a.screen) - x;
        if (y + h > HeightOfScreen(a.screen)) h = HeightOfScreen(a.screen) - y;
        XImage *img = XGetImage(d, root, x, y, w, h, AllPlanes, ZPixmap);
        if (!img) continue;
        if (colours(img) >= 32) {
          painted = now_ms() - start;
          const char *shot = getenv("PROBE_SHOT");
          FILE *f = shot ? fopen(shot, "wb") : NULL;
          if (f) {
            fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
            for (int py = 0; py < img->height; ++py)
              for (int px = 0; px < img->width; ++px) {
                unsigned long v = XGetPixel(img, px, py);
                fputc((int)(v >> 16) & 255, f), fputc((int)(v >> 8) & 255, f), fputc((int)v & 255, f);
              }
            fclose(f);
          }
        }
        XDestroyImage(img);
      }
      if (kids) XFree(kids);
    }
    if (painted < 0) usleep(4000);
  }
  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  if (painted < 0) { printf("none\n"); return 1; }
  printf("%.0f\n", painted);
  return 0;
}
C
cc -O2 -o "$root/peer" "$root/peer.c" $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)
cc -O2 -o "$root/probe" "$root/probe.c" $(pkg-config --cflags --libs x11)

cat >"$root/measure.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
# One set of folders for every run: caches (fonts, shaders) are warm after the first, unmeasured
# run of each program, as on a machine in use.
mkdir -p "$ROOT/run/home" "$ROOT/run/config" "$ROOT/run/data" "$ROOT/run/cache"
run() {
  HOME="$ROOT/run/home" XDG_CONFIG_HOME="$ROOT/run/config" XDG_DATA_HOME="$ROOT/run/data" \
    XDG_CACHE_HOME="$ROOT/run/cache" "$ROOT/probe" "$@"
}
run build/tovra >/dev/null 2>&1 || true
run "$ROOT/peer" >/dev/null 2>&1 || true
ours=() peer=()
for round in $(seq "$ROUNDS"); do
  ours+=("$(run build/tovra 2>/dev/null || echo none)")
  peer+=("$(run "$ROOT/peer" 2>/dev/null || echo none)")
  echo "round $round: tovra ${ours[-1]} ms, minimal WebKitGTK window ${peer[-1]} ms"
done
median() { printf '%s\n' "$@" | grep -v none | sort -n | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : "none"}'; }
o=$(median "${ours[@]}")
p=$(median "${peer[@]}")
echo "first paint, median of $ROUNDS: tovra $o ms, minimal WebKitGTK window $p ms"
awk -v a="$o" -v b="$p" 'BEGIN { if (b > 0) printf "ours / peer: %.2f (budget 1.3)\n", a / b }'
INNER
chmod +x "$root/measure.sh"
ROOT="$root" ROUNDS="$rounds" xvfb-run -a "$root/measure.sh"
