// The agent's popup on the real desktop: placed at the bottom right of the work area, filled by
// the host's event, pinned above the other windows, hidden again by its page.
#include <gtest/gtest.h>

#include <cstring>

#include "agent/agent_popup.hpp"
#include "desktop/account_service.hpp"
#include "desktop/desktop_harness.hpp"
#include "shell/app_context.hpp"
// Last: the X headers define macros that clash with ordinary names.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace tovra::desktop_test {
namespace {

// A 48-pixel panel along the bottom of the screen, as a bare X server with no window manager
// can be told about one: a stand-in manager's check window and the work area it announces. Only
// on a server where no manager runs (xvfb-run's), and taken back afterwards.
class BottomPanel {
 public:
  static constexpr int kHeight = 48;

  BottomPanel() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    root_ = DefaultRootWindow(x);
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    if (has_property(x, root_, check)) return;  // a real desktop: leave it alone
    const int width = DisplayWidth(x, DefaultScreen(x));
    const int height = DisplayHeight(x, DefaultScreen(x));
    check_window_ = XCreateSimpleWindow(x, root_, -10, -10, 1, 1, 0, 0, 0);
    const long check_value[] = {static_cast<long>(check_window_)};
    XChangeProperty(x, check_window_, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(check_value), 1);
    XChangeProperty(x, root_, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(check_value), 1);
    const long supported[] = {static_cast<long>(XInternAtom(x, "_NET_WORKAREA", False))};
    XChangeProperty(x, root_, XInternAtom(x, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 1);
    const long area[] = {0, 0, width, height - kHeight};
    XChangeProperty(x, root_, XInternAtom(x, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
    XSync(x, False);
    installed_ = true;
  }
  ~BottomPanel() {
    if (!installed_) return;
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    for (const char* name : {"_NET_WORKAREA", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK"})
      XDeleteProperty(x, root_, XInternAtom(x, name, False));
    XDestroyWindow(x, check_window_);
    XSync(x, False);
  }
  bool installed() const { return installed_; }

 private:
  static bool has_property(Display* x, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x, window, property, 0, 1, False, AnyPropertyType, &type,
                                          &format, &items, &after, &data);
    if (data != nullptr) XFree(data);
    return status == Success && type != None;
  }

  Window root_ = 0;
  Window check_window_ = 0;
  bool installed_ = false;
};

std::uint8_t alpha_at(cairo_surface_t* surface, int x, int y) {
  std::uint32_t pixel = 0;
  std::memcpy(
      &pixel,
      cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4,
      4);
  return static_cast<std::uint8_t>(pixel >> 24);
}

class PopupWindow : public ::testing::Test {
 protected:
  DesktopEnvironment environment;
  BottomPanel panel;
  Desktop desktop;
};

TEST_F(PopupWindow, ShowsFilledAtTheBottomRightOfTheWorkAreaAndClosesFromItsPage) {
  WebKitWebView* popup_view = desktop.view("agent-popup");
  GtkWidget* popup = desktop.gtk().toplevel("agent-popup");
  // The page keeps and shows every payload it is sent.
  ASSERT_EQ(script_text(popup_view,
                        "window.payloads = [];"
                        "window.__TOVRA_EVENT_SINK__ = (handler, message) => {"
                        "  window.payloads.push(message.payload);"
                        "  window.showPayload(message.payload);"
                        "};"
                        "await window.__TOVRA_HOST__.invoke('plugin:event|listen',"
                        "  { event: 'popup-payload', handler: 1 });"
                        "return 'listening';"),
            "listening");

  GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
  ASSERT_NE(monitor, nullptr);
  GdkRectangle whole, work;
  gdk_monitor_get_geometry(monitor, &whole);
  gdk_monitor_get_workarea(monitor, &work);
  if (panel.installed()) {
    ASSERT_EQ(work.height, whole.height - BottomPanel::kHeight);
  }

  const auto shown = desktop.call(
      "main", "show_agent_popup",
      R"({"payload":{"title":"Daily summary","body":"Two cleanups are worth a minute today.",)"
      R"("co2_g":184,"energy_wh":470,"annual_cost_eur":1.31,"findings_count":2}})");
  ASSERT_EQ(shown, R"({"ok":null})");
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(popup); }));

  int x = 0, y = 0;
  ASSERT_TRUE(pump_until([&] {
    gdk_window_get_origin(gtk_widget_get_window(popup), &x, &y);
    return x == work.x + work.width - 280 - 16 && y == work.y + work.height - 260 - 16;
  })) << x
      << "," << y << " in a work area of " << work.width << " x " << work.height;

  ASSERT_TRUE(pump_until(
      [&] { return script_text(popup_view, "return String(window.payloads.length);") == "1"; }));
  EXPECT_EQ(
      script_text(popup_view, "return JSON.stringify(window.payloads[0]);"),
      R"({"title":"Daily summary","body":"Two cleanups are worth a minute today.",)"
      R"("co2_g":184,"energy_wh":470,"annual_cost_eur":1.31,"findings_count":2,"mode":null})");
  pump_for(300ms);

  auto shot = snapshot(popup_view, TOVRA_BINARY_DIR "/desktop-popup.png");
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(cairo_image_surface_get_width(*shot), 280);
  EXPECT_EQ(cairo_image_surface_get_height(*shot), 260);
  // The card's gradient inside, nothing painted around it.
  EXPECT_TRUE(near_colour(pixel_rgb(*shot, 20, 40), {0x09, 0x14, 0xC1}, 40));
  EXPECT_EQ(alpha_at(*shot, 2, 2), 0);
  EXPECT_EQ(alpha_at(*shot, 277, 257), 0);
  cairo_surface_destroy(*shot);
  // The whole screen, to see where the popup sits.
  GdkWindow* root = gdk_get_default_root_window();
  if (GdkPixbuf* screen = gdk_pixbuf_get_from_window(root, 0, 0, whole.width, whole.height)) {
    gdk_pixbuf_save(screen, TOVRA_BINARY_DIR "/desktop-popup-screen.png", "png", nullptr, nullptr);
    g_object_unref(screen);
  }

  EXPECT_EQ(desktop.call("agent-popup", "close_popup"), R"({"ok":null})");
  EXPECT_FALSE(desktop.visible("agent-popup"));
  EXPECT_FALSE(agent::popup_visible);
}

TEST(PopupWindowRealPage, ShowsThePayloadOnATransparentGroundAndOpensMainAtTheAgentTab) {
  DesktopEnvironment environment;
  // A signed-in main window, so that it has tabs to switch.
  AccountService service(environment.root() / "account-service");
  ASSERT_TRUE(service.error().empty()) << service.error();
  PagesForService pages(service.url());
  ASSERT_TRUE(pages.error().empty()) << pages.error();
  Desktop desktop(pages.context());
  WebKitWebView* main_view = desktop.view("main");
  const auto main_shows = [&](const std::string& test_id) {
    return script_text(main_view, "return String(document.querySelector('[data-testid=\"" +
                                      test_id + "\"]') !== null);") == "true";
  };
  ASSERT_TRUE(pump_until([&] { return main_shows("sign-in"); }, 30s));
  ASSERT_EQ(sign_in(main_view, service), "");
  ASSERT_TRUE(pump_until([&] { return main_shows("dashboard"); }, 30s));

  WebKitWebView* popup_view = desktop.view("agent-popup");
  const auto has_buttons = [&] {
    return script_text(popup_view, "return String(document.querySelector('button') !== null);") ==
           "true";
  };
  ASSERT_TRUE(pump_until(has_buttons, 30s));

  const std::string payload =
      R"({"payload":{"title":"Your daily summary","body":"Two cleanups are worth a minute.",)"
      R"("co2_g":184,"energy_wh":470,"annual_cost_eur":1.31,"findings_count":2}})";
  const auto text = [&] { return script_text(popup_view, "return document.body.innerText;"); };
  // The page subscribes once its script has run; a payload sent before that is not seen.
  bool filled = false;
  for (int attempt = 0; attempt < 5 && !filled; ++attempt) {
    ASSERT_EQ(desktop.call("main", "show_agent_popup", payload), R"({"ok":null})");
    filled = pump_until([&] { return text().find("Your daily summary") != std::string::npos; }, 2s);
  }
  ASSERT_TRUE(filled) << text();
  const std::string shown = text();
  for (const char* part : {"Two cleanups are worth a minute.", "184", "470", "€1.31", "Run Agent",
                           "Open Tovra", "Dismiss"})
    EXPECT_NE(shown.find(part), std::string::npos) << part << " in " << shown;
  ASSERT_TRUE(pump_until([&] { return desktop.visible("agent-popup"); }));
  pump_for(300ms);

  auto shot = snapshot(popup_view, TOVRA_BINARY_DIR "/desktop-popup-real.png");
  ASSERT_TRUE(shot) << shot.error();
  // The card fills the window with rounded corners; outside them the window shows through.
  EXPECT_LT(alpha_at(*shot, 1, 1), 64);
  EXPECT_LT(alpha_at(*shot, 278, 258), 64);
  EXPECT_EQ(alpha_at(*shot, 140, 130), 255);
  cairo_surface_destroy(*shot);

  // Notes what reaches the main page's own subscriptions, passing it on to them.
  ASSERT_EQ(script_text(main_view,
                        "const deliver = window.__TOVRA_EVENT_SINK__;"
                        "window.__TOVRA_EVENT_SINK__ = (handler, message) => {"
                        "  if (message.event === 'tovra:focusAgent') window.focusAgentSeen = true;"
                        "  return deliver(handler, message);"
                        "};"
                        "return typeof deliver;"),
            "function");
  ASSERT_EQ(script_text(popup_view,
                        "const open = [...document.querySelectorAll('button')]"
                        "  .find((b) => b.innerText.trim() === 'Open Tovra');"
                        "open.click(); return 'clicked';"),
            "clicked");
  EXPECT_TRUE(
      pump_until([&] { return desktop.visible("main") && !desktop.visible("agent-popup"); }));
  EXPECT_FALSE(agent::popup_visible);
  EXPECT_TRUE(pump_until(
      [&] { return script_text(main_view, "return String(window.focusAgentSeen);") == "true"; }));
  EXPECT_TRUE(pump_until([&] { return main_shows("agent-page"); }, 30s));
}

}  // namespace
}  // namespace tovra::desktop_test
