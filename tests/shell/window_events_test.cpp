#include "shell/window_events.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "framework/headless/headless_app.hpp"
#include "record/agent_state_store.hpp"
#include "shell/invoke.hpp"
#include "shell/quitting.hpp"
#include "shell/setup.hpp"
#include "shell/start_hidden.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

using framework::HeadlessApp;
using framework::TrayIconEvent;
using Actions = std::vector<std::string>;

std::shared_ptr<HeadlessApp> app_with_tray() {
  set_start_hidden(true);
  auto app = HeadlessApp::create();
  app->set_window_event_handler(on_window_event);
  EXPECT_TRUE(setup_tray_and_background(app, {}));
  set_start_hidden(false);
  return app;
}

class WindowEventsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    set_daily_snapshot_writer(nullptr);
    quit_when_main_window_closes(nullptr);
  }
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
};

TEST_F(WindowEventsTest, CloseHidesEveryWindowAndKeepsIt) {
  auto app = app_with_tray();
  for (const char* label : {"main", "agent-popup"}) {
    ASSERT_TRUE(app->window(label)->show());
    app->request_close(label);
    EXPECT_FALSE(app->visible(label)) << label;
    ASSERT_NE(app->window(label), nullptr) << label << " must not be destroyed";
    EXPECT_TRUE(app->window(label)->show()) << "shown again later";
  }
}

// Without a tray the hidden main window could be neither reopened nor quit.
TEST_F(WindowEventsTest, WithoutATrayClosingMainQuitsAfterTheSnapshot) {
  std::atomic<int> snapshots{0};
  set_daily_snapshot_writer([&]() -> std::expected<std::string, std::string> {
    ++snapshots;
    return "Snapshot saved for today";
  });
  auto app = app_with_tray();
  app->tray()->on_unavailable(*app);
  EXPECT_TRUE(app->visible("main"));

  app->request_close("agent-popup");
  EXPECT_FALSE(app->exit_code());
  app->request_close("main");
  EXPECT_FALSE(app->visible("main"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!app->exit_code() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(app->exit_code(), 0);
  EXPECT_EQ(snapshots.load(), 1);
}

TEST_F(WindowEventsTest, TrayReleaseOfTheLeftButtonShowsMain) {
  const struct {
    TrayIconEvent event;
    Actions actions;
  } cases[] = {
      {{TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up},
       {"show main", "focus main"}},
      {{TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Down},
       {}},
      {{TrayIconEvent::Kind::Click, TrayIconEvent::Button::Right, TrayIconEvent::ButtonState::Up},
       {}},
      {{TrayIconEvent::Kind::Click, TrayIconEvent::Button::Middle, TrayIconEvent::ButtonState::Up},
       {}},
      {{TrayIconEvent::Kind::DoubleClick, TrayIconEvent::Button::Left,
        TrayIconEvent::ButtonState::Up},
       {}},
      {{TrayIconEvent::Kind::Enter, TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up},
       {}},
  };
  for (const auto& c : cases) {
    auto app = app_with_tray();
    const auto before = app->actions().size();
    app->tray_icon_event(c.event);
    const auto all = app->actions();
    EXPECT_EQ(Actions(all.begin() + static_cast<long>(before), all.end()), c.actions);
  }
}

TEST_F(WindowEventsTest, MenuOpenShowsMainAndUnknownItemsDoNothing) {
  auto app = app_with_tray();
  const auto before = app->actions().size();
  app->tray_menu_choose("open");
  app->tray_menu_choose("Open");
  app->tray_menu_choose("quit ");
  const auto all = app->actions();
  EXPECT_EQ(Actions(all.begin() + static_cast<long>(before), all.end()),
            (Actions{"show main", "focus main"}));
  EXPECT_FALSE(app->exit_code());
}

TEST_F(WindowEventsTest, MenuQuitWritesTheSnapshotThenExitsWithZero) {
  std::atomic<int> snapshots{0};
  set_daily_snapshot_writer([&]() -> std::expected<std::string, std::string> {
    ++snapshots;
    return std::unexpected(std::string("Failed to get processes: nope"));
  });
  auto app = app_with_tray();
  app->tray_menu_choose("quit");
  EXPECT_EQ(snapshots.load(), 1);
  EXPECT_EQ(app->exit_code(), 0);
}

TEST_F(WindowEventsTest, QuitWaitsForTheSnapshotOnlyUpToTheLimit) {
  std::promise<void> release;
  auto released = release.get_future().share();
  set_daily_snapshot_writer([released]() -> std::expected<std::string, std::string> {
    released.wait();
    return "Snapshot saved for today";
  });
  auto app = HeadlessApp::create();
  const auto start = std::chrono::steady_clock::now();
  quit_after_snapshot(*app, std::chrono::milliseconds(200));
  const auto waited = std::chrono::steady_clock::now() - start;
  release.set_value();
  EXPECT_EQ(app->exit_code(), 0);
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

// The samplers' additions wait for a write a minute; quitting writes them before the exit.
TEST_F(WindowEventsTest, QuitWritesTheAdditionsThatWaited) {
  auto& store = record::AgentStateStore::instance();
  struct WindowOff {
    ~WindowOff() {
      record::AgentStateStore::instance().set_deferral_window(std::chrono::seconds{0});
    }
  } window_off;
  store.set_deferral_window(std::chrono::seconds{3600});
  ASSERT_TRUE(
      store.defer([](record::AgentState& s) { s.daily_metrics.gpu_joules["2024-06-10"] = 1.0; }));
  ASSERT_TRUE(
      store.defer([](record::AgentState& s) { s.daily_metrics.gpu_joules["2024-06-10"] += 41.5; }));
  const auto stored = [] {
    return record::deserialize_agent_state(testing::read_file(record::agent_state_path()))
        .value()
        .daily_metrics.gpu_joules;
  };
  ASSERT_EQ(stored().at("2024-06-10"), 1.0) << "the day's first figure at once, the rest held";

  set_daily_snapshot_writer([]() -> std::expected<std::string, std::string> { return "saved"; });
  auto app = HeadlessApp::create();
  quit_after_snapshot(*app);
  EXPECT_EQ(app->exit_code(), 0);
  EXPECT_EQ(stored().at("2024-06-10"), 42.5);
}

TEST_F(WindowEventsTest, QuitAppNeverAnswersAndExitsWithZero) {
  std::atomic<int> snapshots{0};
  set_daily_snapshot_writer([&]() -> std::expected<std::string, std::string> {
    ++snapshots;
    return "Snapshot saved for today";
  });
  auto app = HeadlessApp::create();
  auto answer = testing::start_call("quit_app", "{}", app);
  EXPECT_EQ(app->wait_for_exit(), 0);
  EXPECT_EQ(snapshots.load(), 1);
  // The router let go of the call without resolving or rejecting it.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  try {
    answer.get();
    ADD_FAILURE() << "quit_app answered";
  } catch (const std::future_error& e) {
    EXPECT_EQ(e.code(), std::future_errc::broken_promise);
  }
}

TEST_F(WindowEventsTest, QuitEndsTheProcessWithCodeZeroAfterTheSnapshot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test's child runs this test again from the start: it must find the parent's folder.
  const char* inherited = std::getenv("TOVRA_QUIT_TEST_MARKER");
  const std::filesystem::path marker =
      inherited ? std::filesystem::path(inherited) : dir.path() / "snapshot-written";
  testing::ScopedEnv env;
  env.set("TOVRA_QUIT_TEST_MARKER", marker.string());
  EXPECT_EXIT(
      {
        set_daily_snapshot_writer([marker]() -> std::expected<std::string, std::string> {
          testing::write_file(marker, "yes");
          return "Snapshot saved for today";
        });
        auto app = HeadlessApp::create();
        app->on_exit([](int code) { std::_Exit(code); });
        app->tray_menu_choose("open");
        quit_after_snapshot(*app);
        std::_Exit(3);  // not reached when quitting works
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(testing::read_file(marker), "yes");
}

}  // namespace
}  // namespace tovra::shell
