// The real pages in the real window: the sign-in page against the local account service, a
// seeded account signing in, and logging out again, with the window sized for each.
#include <gtest/gtest.h>

#include "desktop/account_service.hpp"
#include "desktop/desktop_harness.hpp"

namespace tovra::desktop_test {
namespace {

std::array<int, 2> window_size(WebKitWebView* view) {
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  return {width, height};
}

// Where a window of `size` stands when centred on the work area of the primary monitor.
std::array<int, 2> centred_position(WebKitWebView* view, std::array<int, 2> size) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(view));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return {area.x + (area.width - size[0]) / 2, area.y + (area.height - size[1]) / 2};
}

std::array<int, 2> window_position(WebKitWebView* view) {
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  return {x, y};
}

// The whole screen as it looks, for a person to check where the window stands.
void save_screen(const std::string& png_path) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                  gdk_window_get_height(root));
  if (picture == nullptr) return;
  gdk_pixbuf_save(picture, png_path.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
}

// The main window of a desktop on the local service, showing the sign-in page at its size.
class DesktopSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<AccountService>(environment_.root() / "account-service");
    ASSERT_TRUE(service_->error().empty()) << service_->error();
    pages_ = std::make_unique<PagesForService>(service_->url());
    ASSERT_TRUE(pages_->error().empty()) << pages_->error();
    desktop_ = std::make_unique<Desktop>(pages_->context());
    view_ = desktop_->view("main");
    // Not started hidden: the page sizes the window for signing in and shows it.
    ASSERT_TRUE(pump_until([&] { return shows(view_, "sign-in") && desktop_->visible("main"); }));
    ASSERT_TRUE(pump_until([&] {
      return window_size(view_) == std::array{400, 600};
    })) << window_size(view_)[0]
        << " x " << window_size(view_)[1];
  }

  DesktopEnvironment environment_;
  std::unique_ptr<AccountService> service_;
  std::unique_ptr<PagesForService> pages_;
  std::unique_ptr<Desktop> desktop_;
  WebKitWebView* view_ = nullptr;
};

TEST_F(DesktopSignIn, SignsInWithASeededAccountAndLogsOut) {
  WebKitWebView* view = view_;
  const AccountService& service = *service_;
  pump_for(500ms);
  auto signed_out = snapshot(view, TOVRA_BINARY_DIR "/desktop-sign-in.png");
  ASSERT_TRUE(signed_out) << signed_out.error();
  // The page itself, not a blank window: the brand gradient and the white "Sign In" button.
  EXPECT_TRUE(near_colour(pixel_rgb(*signed_out, 10, 10), {0x09, 0x14, 0xC1}));
  EXPECT_TRUE(near_colour(pixel_rgb(*signed_out, 390, 590), {0x1E, 0xCB, 0x77}));
  cairo_surface_destroy(*signed_out);
  const std::string button_colour = script_text(
      view,
      "return getComputedStyle(document.querySelector('button[type=submit]')).backgroundColor;");
  EXPECT_EQ(button_colour, "rgb(255, 255, 255)");

  // This machine has been through onboarding before, so signing in leads to the pages.
  ASSERT_EQ(sign_in(view, service), "");
  ASSERT_TRUE(pump_until([&] {
    return window_size(view) == std::array{1050, 700};
  })) << window_size(view)[0]
      << " x " << window_size(view)[1];
  // Centred for the size it grew to, so the whole window, its buttons too, is on the screen.
  EXPECT_TRUE(pump_until(
      [&] {
        return window_position(view) == centred_position(view, {1050, 700});
      },
      5s))
      << window_position(view)[0] << ", " << window_position(view)[1];
  pump_for(500ms);
  save_screen(TOVRA_BINARY_DIR "/desktop-signed-in-screen.png");
  auto signed_in = snapshot(view, TOVRA_BINARY_DIR "/desktop-signed-in.png");
  ASSERT_TRUE(signed_in) << signed_in.error();
  // The title bar's navy across the top.
  EXPECT_TRUE(near_colour(pixel_rgb(*signed_in, 300, 10), {0x0b, 0x14, 0x37}));
  cairo_surface_destroy(*signed_in);

  ASSERT_EQ(script_text(view,
                        "document.querySelector('[aria-haspopup=menu]').click();"
                        "await new Promise((ok) => requestAnimationFrame(ok));"
                        "[...document.querySelectorAll('[role=menuitem]')]"
                        ".find((b) => b.textContent === 'Log out').click();"
                        "return 'clicked';"),
            "clicked");
  ASSERT_TRUE(pump_until([&] { return shows(view, "sign-in"); }));
  // Back to the sign-in size, although the signed-in minimum was larger when it was asked for.
  EXPECT_TRUE(pump_until(
      [&] {
        return window_size(view) == std::array{400, 600};
      },
      5s))
      << window_size(view)[0] << " x " << window_size(view)[1];
}

// A refused password brings the offer to create an account; with it the page still fits the
// 400 x 600 window without a scroll bar.
TEST_F(DesktopSignIn, TheRefusalAndItsOfferFitTheWindow) {
  WebKitWebView* view = view_;
  const AccountService& service = *service_;
  ASSERT_EQ(script_text(view, fill_script("login-email", service.email()) +
                                  fill_script("login-password", "not the password") +
                                  "document.querySelector('button[type=submit]').click();"
                                  "return 'sent';"),
            "sent");
  ASSERT_TRUE(pump_until(
      [&] {
        return script_text(view,
                           "return String([...document.querySelectorAll('button')]"
                           ".some((b) => b.textContent === 'Create Account'));") == "true";
      },
      30s))
      << script_text(view, "return document.body.innerText;");
  pump_for(500ms);
  auto shot = snapshot(view, TOVRA_BINARY_DIR "/desktop-sign-in-refused.png");
  ASSERT_TRUE(shot) << shot.error();
  cairo_surface_destroy(*shot);
  // Nothing inside the page scrolls: every part's content fits its box.
  EXPECT_EQ(script_text(view,
                        "const root = document.querySelector('[data-testid=sign-in]');"
                        "return String(Math.max(...[root, ...root.querySelectorAll('div')]"
                        ".map((e) => e.scrollHeight - e.clientHeight)));"),
            "0");
}

}  // namespace
}  // namespace tovra::desktop_test
