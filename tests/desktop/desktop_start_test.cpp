// The desktop as the program starts it: the real pages on screen, a hidden start that quits
// through its page, no display at all, and a desktop without tray host or notification daemon.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "core/clock.hpp"
#include "desktop/desktop_harness.hpp"
#include "device/daily_snapshot.hpp"
#include "platform/child_process.hpp"
#include "platform/registry.hpp"
#include "platform/this_process.hpp"
#include "shell/app_context.hpp"
#include "shell/setup.hpp"
#include "shell/start_hidden.hpp"
#include "shell/startup.hpp"
#include "shell/window_events.hpp"
#include "support/fake_tools.hpp"

namespace tovra::desktop_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(DesktopStart, ShowsTheMainWindowWithTheEmbeddedPages) {
  DesktopEnvironment environment;
  const auto started = std::chrono::steady_clock::now();
  Desktop desktop(shell::generate_app_context());
  WebKitWebView* view = desktop.view("main");
  EXPECT_STREQ(webkit_web_view_get_uri(view), "tovra://localhost/index.html");
  EXPECT_STREQ(webkit_web_view_get_uri(desktop.view("agent-popup")),
               "tovra://localhost/popup.html");
  EXPECT_FALSE(desktop.visible("main"));
  EXPECT_FALSE(desktop.visible("agent-popup"));

  ASSERT_TRUE(desktop.app()->window("main")->show());
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); }));
  // The page's own script has run and drawn its shell.
  ASSERT_TRUE(pump_until([&] {
    return script_text(view, "return String(document.querySelector('#root > *') !== null);") ==
           "true";
  }));
  // The paint budget is checked by reading this line (bench/desktop_footprint.sh), not asserted:
  // a loaded test machine would make a timed assertion flaky.
  std::fprintf(stderr, "first page painted after %lld ms\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started)
                                          .count()));
  pump_for(300ms);

  auto shot = snapshot(view, TOVRA_BINARY_DIR "/desktop-main-window.png");
  ASSERT_TRUE(shot) << shot.error();

  // The configured size; the page paints its gradient from the brand blue at the top left to
  // the brand green at the bottom right.
  const int width = cairo_image_surface_get_width(*shot);
  const int height = cairo_image_surface_get_height(*shot);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 600);
  EXPECT_TRUE(near_colour(pixel_rgb(*shot, 20, 20), {0x09, 0x14, 0xC1}));
  EXPECT_TRUE(near_colour(pixel_rgb(*shot, width - 20, height - 20), {0x1E, 0xCB, 0x77}));
  cairo_surface_destroy(*shot);
}

// This test program, run as the host started by the autostart entry (see main.cpp).
platform::ChildResult run_hidden_host(DesktopEnvironment& environment) {
  environment.env().set("TOVRA_DESKTOP_TEST_ROLE", "hidden-run");
  const std::string args[] = {"--hidden"};
  return platform::run_child(*platform::executable_path(), args, {.capture_stderr = true});
}

TEST(DesktopStart, AHiddenStartWithoutATrayShowsOnlyMainAndQuitAppEndsItWithCodeZero) {
  DesktopEnvironment environment;
  const auto self = platform::executable_path();
  ASSERT_TRUE(self);
  const auto run = run_hidden_host(environment);

  ASSERT_FALSE(run.timed_out) << run.stderr_bytes;
  ASSERT_TRUE(run.exit_code) << run.stderr_bytes;
  EXPECT_EQ(*run.exit_code, 0) << run.stderr_bytes;
  // This desktop has no tray host, so the main window is the only way in and is shown; the popup
  // stays hidden.
  EXPECT_THAT(run.stderr_bytes, HasSubstr("[tray] no tray host"));
  EXPECT_THAT(run.stderr_bytes,
              HasSubstr("shown in a hidden start: tovra://localhost/index.html\n"));
  EXPECT_THAT(run.stderr_bytes, Not(HasSubstr("popup.html")));
  auto key = platform::RegistryKey::open(platform::RegistryHive::CurrentUser, shell::kRunKey);
  ASSERT_TRUE(key);
  auto value = key->get_value(shell::kAutostartValue);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->text(), "\"" + std::filesystem::canonical(*self).string() + "\" --hidden");
}

// Role: the host started hidden on a desktop without a tray. Once its main page has been up a
// while, the main window is closed as its window manager's close button would; the host has 15 s
// to end on its own.
gboolean close_main_when_up(gpointer) {
  WebKitWebView* view = settled_main_page();
  if (view == nullptr) return G_SOURCE_CONTINUE;
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  std::printf("closing a %s main window\n", gtk_widget_get_visible(window) ? "shown" : "hidden");
  std::fflush(stdout);
  gtk_window_close(GTK_WINDOW(window));
  g_timeout_add(
      15000,
      [](gpointer) -> gboolean {
        std::puts("still running after its main window was closed");
        std::fflush(nullptr);
        std::_Exit(3);
      },
      nullptr);
  return G_SOURCE_REMOVE;
}

const ChildRole close_run("close-run", [](int argc, char** argv) {
  g_timeout_add(100, close_main_when_up, nullptr);
  return shell::run(argc, argv);
});

// Closing only hides the window; with no tray to bring it back, the program could then be neither
// reopened nor quit.
TEST(DesktopStart, WithoutATrayClosingTheMainWindowQuits) {
  DesktopEnvironment environment;
  const std::string args[] = {"--hidden"};
  auto host = start_child_role("close-run", args);
  std::string out;
  const auto code = finish(host, out, 60s);
  EXPECT_THAT(out, HasSubstr("closing a shown main window"));
  EXPECT_THAT(out, Not(HasSubstr("still running")));
  EXPECT_EQ(code, 0) << out;
}

TEST(DesktopStart, QuitAppWritesTodaysSnapshotThatTheWeekThenLists) {
  DesktopEnvironment environment;
  testing::FakeTools tools;
  tools.install(
      "powershell",
      {{.match = "FreePhysicalMemory",
        .stdout_text = R"({"TotalVisibleMemorySize":16658784,"FreePhysicalMemory":4512345})"},
       {.match = "TodayHours", .stdout_text = R"({"TodayHours":1.5})"},
       {.match = "HasWindow",
        .stdout_text = R"({"Name":"tovra","MemoryMB":80.0,"HasWindow":true})"},
       {.stdout_text = ""}});
  const auto run = run_hidden_host(environment);
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;

  const std::string today = core::clock().local_date();
  const auto file =
      environment.root() / "config" / "tovra_data" / "daily_snapshots" / (today + ".json");
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  const auto day = device::daily_snapshot_from_text(testing::read_file(file));
  ASSERT_TRUE(day) << day.error();
  EXPECT_EQ(day->used_memory_gb, 11.58);
  ASSERT_EQ(day->top_apps.size(), 1u);
  EXPECT_EQ(day->top_apps[0].name, "tovra");

  const std::string cli_args[] = {"invoke", "get_weekly_snapshots", "{}"};
  const auto cli = platform::run_child(TOVRA_BINARY_DIR "/tovra-cli", cli_args);
  ASSERT_EQ(cli.exit_code, 0) << cli.stdout_bytes;
  auto week = json::parse(cli.stdout_bytes);
  ASSERT_TRUE(week) << cli.stdout_bytes;
  ASSERT_EQ(week->items().size(), 1u) << cli.stdout_bytes;
  EXPECT_EQ(json::to_ordered(week->items()[0]), device::daily_snapshot_to_json(*day));
}

TEST(DesktopStart, LocalStorageSurvivesARestart) {
  DesktopEnvironment environment;
  const auto first = run_hidden_host(environment);
  ASSERT_EQ(first.exit_code, 0) << first.stderr_bytes;
  EXPECT_THAT(first.stderr_bytes, HasSubstr("local storage held: null"));
  const auto second = run_hidden_host(environment);
  ASSERT_EQ(second.exit_code, 0) << second.stderr_bytes;
  EXPECT_THAT(second.stderr_bytes, HasSubstr("local storage held: written before quitting"));
}

TEST(DesktopStart, WithoutADisplayTheProgramSaysSoAndFails) {
  DesktopEnvironment environment;
  environment.env().unset("DISPLAY").unset("WAYLAND_DISPLAY");
  const std::filesystem::path program = TOVRA_BINARY_DIR "/tovra";
  const auto run = platform::run_child(program, {}, {.capture_stderr = true});
  ASSERT_TRUE(run.exit_code) << run.stderr_bytes;
  EXPECT_NE(*run.exit_code, 0);
  EXPECT_THAT(run.stderr_bytes, HasSubstr("cannot open the display"));
}

TEST(DesktopStart, NoTrayHostAndNoNotificationDaemonCostOneWarningEach) {
  DesktopEnvironment environment;
  Desktop desktop;
  auto app = desktop.app();
  framework::TrayLayout tray;
  tray.tooltip = "Tovra";
  tray.menu = {{"open", "Open Tovra"}, {"quit", "Quit"}};

  ::testing::internal::CaptureStderr();
  const auto built = app->build_tray(tray);
  const auto first = app->notify("Tovra", "first");
  const auto second = app->notify("Tovra", "second");
  const std::string warnings = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(built) << built.error();
  ASSERT_FALSE(first);
  EXPECT_THAT(first.error(), HasSubstr("notification not shown"));
  EXPECT_FALSE(second);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 2) << warnings;
  EXPECT_THAT(warnings, HasSubstr("[tray] no tray host"));
  EXPECT_THAT(warnings, HasSubstr("[notification] no notification service"));
  // The windows are unharmed.
  EXPECT_EQ(desktop.call("main", "is_autostart"), R"({"ok":false})");
}

TEST(DesktopStart, WithoutATrayAHiddenStartShowsTheMainWindow) {
  DesktopEnvironment environment;
  Desktop desktop;
  shell::set_start_hidden(true);
  ::testing::internal::CaptureStderr();
  const auto done = shell::setup_tray_and_background(desktop.app(), {});
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  shell::set_start_hidden(false);
  shell::quit_when_main_window_closes(nullptr);
  ASSERT_TRUE(done) << done.error();
  EXPECT_THAT(warnings, HasSubstr("[tray] no tray host"));
  EXPECT_TRUE(pump_until([&] { return desktop.visible("main"); }));
  EXPECT_FALSE(desktop.visible("agent-popup"));
}

// A page that polls would otherwise go on calling into the application of a desktop that is gone.
TEST(DesktopStart, ADesktopThatGoesTakesItsWindowsWithIt) {
  DesktopEnvironment environment;
  GtkWidget* windows[2] = {};
  {
    Desktop desktop;
    windows[0] = desktop.gtk().toplevel("main");
    windows[1] = desktop.gtk().toplevel("agent-popup");
    for (GtkWidget*& window : windows) {
      ASSERT_NE(window, nullptr);
      g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    }
  }
  EXPECT_TRUE(pump_until([&] { return windows[0] == nullptr && windows[1] == nullptr; }, 5s));
  for (GtkWidget*& window : windows)
    if (window != nullptr)
      g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
}

}  // namespace
}  // namespace tovra::desktop_test
