// One program per user, display and home: a second start brings the first one's window forward and
// ends, without a second set of windows, tray icon and background loops.
#include "framework/gtk/single_instance.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>

#include "desktop/desktop_harness.hpp"
#include "shell/startup.hpp"

namespace tovra::desktop_test {
namespace {

using ::testing::HasSubstr;

// Role: the first program. Once its main page has loaded it hides its window, as a user who put
// it away would, says "ready", and waits for a later start to bring the window forward; then it
// says so and quits through its page.
gboolean watch_first_instance(gpointer) {
  static bool put_away = false;
  WebKitWebView* view = settled_main_page();
  if (view == nullptr) return G_SOURCE_CONTINUE;
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!put_away) {
    gtk_widget_hide(window);
    put_away = true;
    std::puts("ready");
    std::fflush(stdout);
    return G_SOURCE_CONTINUE;
  }
  if (!gtk_widget_get_visible(window)) return G_SOURCE_CONTINUE;
  std::puts("came forward");
  std::fflush(stdout);
  const char* quit = "window.__TOVRA_HOST__.invoke('quit_app', {});";
  webkit_web_view_evaluate_javascript(view, quit, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

const ChildRole first_instance("first-instance", [](int argc, char** argv) {
  g_timeout_add(100, watch_first_instance, nullptr);
  g_timeout_add(
      60000, [](gpointer) -> gboolean { std::_Exit(3); }, nullptr);
  return shell::run(argc, argv);
});

TEST(SingleInstance, ASecondStartBringsTheFirstOnesWindowForwardAndEnds) {
  DesktopEnvironment environment;
  const std::string hidden[] = {"--hidden"};
  auto first = start_child_role("first-instance", hidden);
  std::string first_out;
  ASSERT_TRUE(read_until(first, first_out, "ready\n", 60s)) << first_out;

  auto second = platform::RunningChild::start(TOVRA_BINARY_DIR "/tovra", {}, "");
  ASSERT_TRUE(second) << second.error().text;
  std::string second_out;
  EXPECT_EQ(finish(*second, second_out, 20s), 0) << "the second start did not end";

  EXPECT_TRUE(read_until(first, first_out, "came forward\n", 10s)) << first_out;
  EXPECT_EQ(finish(first, first_out, 30s), 0) << first_out;
}

// A later start, on a thread of its own while this one turns the event loop the holder answers
// through.
framework::gtk::InstanceClaim later_start(const std::filesystem::path& folder, bool activate) {
  auto claim = std::async(std::launch::async, [&] {
    return framework::gtk::claim_instance(folder, "tovra-test", activate, [] {});
  });
  pump_until([&] { return claim.wait_for(0s) == std::future_status::ready; });
  return claim.get();
}

TEST(SingleInstance, AHiddenSecondStartEndsWithoutBringingTheWindowForward) {
  DesktopEnvironment environment;
  int asked = 0;
  auto first =
      framework::gtk::claim_instance(environment.root(), "tovra-test", true, [&] { ++asked; });
  ASSERT_TRUE(first.lock) << first.problem;
  EXPECT_TRUE(first.problem.empty()) << first.problem;

  auto hidden = later_start(environment.root(), false);
  EXPECT_FALSE(hidden.lock);
  EXPECT_TRUE(hidden.another_runs);
  EXPECT_TRUE(hidden.problem.empty()) << hidden.problem;
  pump_for(300ms);
  EXPECT_EQ(asked, 0);

  auto later = later_start(environment.root(), true);
  EXPECT_FALSE(later.lock);
  EXPECT_TRUE(later.another_runs);
  EXPECT_TRUE(later.problem.empty()) << later.problem;
  EXPECT_TRUE(pump_until([&] { return asked == 1; }, 5s));
}

// The holder's socket outlives a crash; the lock does not, so the next start takes over.
TEST(SingleInstance, WhatADeadInstanceLeftBehindDoesNotStopTheNextStart) {
  DesktopEnvironment environment;
  std::ofstream(environment.root() / "tovra-test.sock") << "left behind";
  std::ofstream(environment.root() / "tovra-test.lock") << "";
  int asked = 0;
  auto first =
      framework::gtk::claim_instance(environment.root(), "tovra-test", true, [&] { ++asked; });
  ASSERT_TRUE(first.lock);
  EXPECT_TRUE(first.problem.empty()) << first.problem;
  auto later = later_start(environment.root(), true);
  EXPECT_TRUE(later.another_runs);
  EXPECT_TRUE(later.problem.empty()) << later.problem;
  EXPECT_TRUE(pump_until([&] { return asked == 1; }, 5s));
  first.lock.reset();
  auto after = later_start(environment.root(), true);
  EXPECT_TRUE(after.lock);
}

TEST(SingleInstance, TheClaimIsPerDisplayAndHome) {
  DesktopEnvironment environment;
  const auto here = framework::gtk::instance_place("com.tovra.carbolux", ":1");
  ASSERT_TRUE(here) << here.error();
  EXPECT_EQ(here->folder, environment.root());  // the runtime folder of the test session
  EXPECT_THAT(here->name, HasSubstr("com.tovra.carbolux-"));
  EXPECT_EQ(framework::gtk::instance_place("com.tovra.carbolux", ":1")->name, here->name);
  EXPECT_NE(framework::gtk::instance_place("com.tovra.carbolux", ":2")->name, here->name);
  environment.env().set("XDG_DATA_HOME", (environment.root() / "other-home").string());
  EXPECT_NE(framework::gtk::instance_place("com.tovra.carbolux", ":1")->name, here->name);
}

}  // namespace
}  // namespace tovra::desktop_test
