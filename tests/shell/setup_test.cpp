#include "shell/setup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <system_error>

#include "framework/headless/headless_app.hpp"
#include "platform/registry.hpp"
#include "platform/this_process.hpp"
#include "shell/invoke.hpp"
#include "shell/start_hidden.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

using platform::RegistryHive;
using platform::RegistryKey;

std::vector<std::string> g_started;
void start_a(const std::shared_ptr<framework::App>&) {
  g_started.push_back("a");
}
void start_b(const std::shared_ptr<framework::App>&) {
  g_started.push_back("b");
}
void start_c(const std::shared_ptr<framework::App>&) {
  g_started.push_back("c");
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_started.clear();
    set_start_hidden(true);  // no fallback thread outliving the test
  }
  void TearDown() override { set_start_hidden(false); }

  std::optional<std::string> autostart_value() const {
    auto key = RegistryKey::open(RegistryHive::CurrentUser, kRunKey);
    if (!key) return std::nullopt;
    auto value = key->get_value(kAutostartValue);
    if (!value) return std::nullopt;
    return value->text();
  }

  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
};

TEST_F(SetupTest, TrayAutostartAndTasksOnceInOrder) {
  std::atomic<bool> a{false}, b{false}, c{false};
  const BackgroundTask tasks[] = {{"a", start_a, &a}, {"b", start_b, &b}, {"c", start_c, &c}};
  auto app = framework::HeadlessApp::create();
  ASSERT_TRUE(setup_tray_and_background(app, tasks));
  ASSERT_TRUE(setup_tray_and_background(app, tasks));
  EXPECT_EQ(g_started, (std::vector<std::string>{"a", "b", "c"}));

  const auto tray = app->tray();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->tooltip, "Tovra");
  ASSERT_EQ(tray->menu.size(), 2u);
  EXPECT_EQ(tray->menu[0].id, "open");
  EXPECT_EQ(tray->menu[0].text, "Open Tovra");
  EXPECT_EQ(tray->menu[1].id, "quit");
  EXPECT_EQ(tray->menu[1].text, "Quit");
  EXPECT_FALSE(tray->menu_on_left_click);
  // A PNG, 256 x 256, RGBA.
  ASSERT_GT(tray->icon_png.size(), 33u);
  EXPECT_EQ(tray->icon_png[1], 'P');
  EXPECT_EQ(tray->icon_png[19], 0);  // width 256 = 0x00000100
  EXPECT_EQ(tray->icon_png[18], 1);
  EXPECT_EQ(tray->icon_png[25], 6);  // colour type RGBA

  const std::string expected = "\"" + platform::executable_path()->string() + "\" --hidden";
  EXPECT_EQ(autostart_value(), expected);
  EXPECT_FALSE(app->visible("main"));
}

void no_threads_left(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST_F(SetupTest, AWatchdogThreadThatCannotStartDoesNotEndTheStart) {
  set_start_hidden(false);
  std::atomic<bool> a{false};
  const BackgroundTask tasks[] = {{"a", start_a, &a}};
  auto app = framework::HeadlessApp::create();
  ::testing::internal::CaptureStderr();
  const auto done = setup_tray_and_background(app, tasks, no_threads_left);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(g_started, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(app->tray());
}

TEST_F(SetupTest, AutostartIsWrittenAgainAndEnableAutostartAlwaysAnswersNull) {
  auto key = RegistryKey::open(RegistryHive::CurrentUser, kRunKey, platform::RegistryAccess::Write);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->set_value(kAutostartValue, platform::RegistryValue::of_dword(7)));
  auto outcome = testing::call_command("enable_autostart");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->text, "null");
  EXPECT_THAT(autostart_value().value_or(""), ::testing::EndsWith("\" --hidden"));

  // Without the Run key nothing is created, and the command still answers null.
  auto software =
      RegistryKey::open(RegistryHive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion",
                        platform::RegistryAccess::ReadWrite);
  ASSERT_TRUE(software->delete_tree("Run"));
  outcome = testing::call_command("enable_autostart");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->text, "null");
  EXPECT_FALSE(RegistryKey::open(RegistryHive::CurrentUser, kRunKey));
  EXPECT_FALSE(set_autostart_entry());
}

TEST(FallbackWatchdog, ShowsMainOnlyWhenStillHidden) {
  core::FakeClock clock;
  core::FakeSleeper sleeper(clock);
  auto hidden = framework::HeadlessApp::create();
  main_fallback_watchdog(hidden, sleeper);
  EXPECT_EQ(sleeper.total_slept(), std::chrono::seconds(5));
  EXPECT_EQ(hidden->actions(), (std::vector<std::string>{"show main", "focus main"}));

  auto shown = framework::HeadlessApp::create();
  ASSERT_TRUE(shown->window("main")->show());
  main_fallback_watchdog(shown, sleeper);
  EXPECT_EQ(shown->actions(), std::vector<std::string>{"show main"});

  auto without_main = framework::HeadlessApp::create({"agent-popup"});
  main_fallback_watchdog(without_main, sleeper);
  EXPECT_TRUE(without_main->actions().empty());
}

}  // namespace
}  // namespace tovra::shell
