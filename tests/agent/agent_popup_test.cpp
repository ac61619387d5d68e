/*
 * Checks where the agent's popup is placed, what showing and hiding do to its window, and when the
 * background task that keeps it on top ends. A headless app records window actions and events and
 * can be told to fail an operation; a manual sleeper holds the task's pause until a test wakes it.
 * The tests share `popup_visible` and `popup_generation` with the code under test. A successful
 * show raises the generation, and a re-pin task goes on only while the popup is visible and the
 * generation is still its own.
 */
#include "agent/agent_popup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "framework/headless/headless_app.hpp"
#include "support/manual_sleeper.hpp"

namespace tovra::agent {
namespace {

using framework::HeadlessApp;
using framework::Monitor;
using framework::PhysicalPosition;

// The work area equals the full monitor; tests that need a task bar overwrite it afterwards.
Monitor whole_screen(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                     double scale) {
  return Monitor{"m", {width, height}, {x, y}, {{x, y}, {width, height}}, scale};
}

// At scale 1.0 the popup takes 280 x 260 with a margin of 16, so on 1920 x 1080 it lands at 1920 -
// 296 = 1624 and 1080 - 276 = 804. With a scale that is not a number, size and margin count as
// zero and the position is the corner itself.
TEST(PopupPlacement, BottomRightOfTheWorkArea) {
  // The bar takes 72 pixels at the bottom. At scale 1.5 that gives 2560 - 444 = 2116 and 1368 -
  // 414 = 954.
  Monitor with_bottom_bar = whole_screen(0, 0, 2560, 1440, 1.5);
  with_bottom_bar.work_area = {{0, 0}, {2560, 1368}};
  // Bars of 64 pixels on the left and 32 on top shift the work area's origin, which must be added
  // to its size: 1984 + 1216 - 296 = 2904 and -168 + 992 - 276 = 548.
  Monitor with_left_and_top_bars = whole_screen(1920, -200, 1280, 1024, 1.0);
  with_left_and_top_bars.work_area = {{1984, -168}, {1216, 992}};
  const struct {
    Monitor monitor;
    PhysicalPosition expected;
  } cases[] = {
      {whole_screen(0, 0, 1920, 1080, 1.0), {1624, 804}},
      // 420 x 390 with a margin of 24.
      {whole_screen(0, 0, 1920, 1080, 1.5), {1476, 666}},
      // 315 x 293 (292.5 rounds up) with a margin of 18.
      {whole_screen(0, 0, 1920, 1080, 1.125), {1587, 769}},
      {whole_screen(-1920, 0, 1920, 1080, 1.0), {-296, 804}},
      // The task bar is not covered: the corner is taken from the work area.
      {with_bottom_bar, {2116, 954}},
      {with_left_and_top_bars, {2904, 548}},
      {whole_screen(0, 0, 1920, 1080, std::numeric_limits<double>::quiet_NaN()), {1920, 1080}},
  };
  for (const auto& c : cases) {
    const auto at = popup_position(c.monitor);
    EXPECT_EQ(at, c.expected) << c.monitor.scale_factor << " " << c.monitor.position.x << ": "
                              << at.x << "," << at.y;
  }
}

// Gives each test its own app and manual sleeper, and resets the shared popup state around it.
// Tests may replace `app`, which also starts the recorded actions afresh.
class PopupWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Re-pin tasks of earlier tests in this process end at their next wake.
    popup_visible = false;
    // A leftover task must not be revived when this test sets `popup_visible` again, so its
    // generation is made out of date as well.
    ++popup_generation;
    app->set_monitors({whole_screen(0, 0, 1920, 1080, 1.0)});
  }
  void TearDown() override {
    // Let every re-pin task see the popup hidden and end.
    popup_visible = false;
    // The popup has to be hidden before this loop: a task woken while still visible and current
    // would pin and go back to sleep.
    while (sleeper->wake_all() > 0) {
    }
  }

  // A run that yields no answer becomes an ordinary error, so callers have one kind of failure to
  // check.
  std::expected<void, std::string> show(AgentPopupPayload payload = check_in_popup_payload()) {
    return testing::run_task(show_agent_popup_window(app, std::move(payload)))
        .value_or(std::unexpected(std::string("no answer")));
  }
  // Counts pins in the current `app` only, from shows and re-pin tasks alike.
  std::size_t pins() const {
    std::size_t n = 0;
    for (const auto& a : app->actions()) n += a == "pin agent-popup";
    return n;
  }

  std::shared_ptr<HeadlessApp> app = HeadlessApp::create();
  std::shared_ptr<testing::ManualSleeper> sleeper = std::make_shared<testing::ManualSleeper>();
  // Declared after `sleeper` because it is initialized from it.
  testing::AsyncSleeperScope sleeper_scope{sleeper};
};

// The exact list fixes the order of the window actions: the popup is moved before it is shown, and
// pinned last. The NaN energy figure has to reach the page as null.
TEST_F(PopupWindowTest, ShowPlacesFillsShowsAndPins) {
  const std::uint64_t before = popup_generation;
  AgentPopupPayload payload{"Heads up", "RAM is high.", 184, std::nan(""), 0, 0, "smart_alert"};
  ASSERT_TRUE(show(payload));
  EXPECT_EQ(app->actions(),
            (std::vector<std::string>{"position agent-popup 1624,804", "show agent-popup",
                                      "focus agent-popup", "pin agent-popup"}));
  EXPECT_EQ(app->events(), (std::vector<framework::EmittedEvent>{
                               {"agent-popup", "popup-payload",
                                R"({"title":"Heads up","body":"RAM is high.","co2_g":184.0,)"
                                R"("energy_wh":null,"annual_cost_eur":0.0,"findings_count":0,)"
                                R"("mode":"smart_alert"})"}}));
  EXPECT_TRUE(app->visible("agent-popup"));
  EXPECT_TRUE(popup_visible);
  EXPECT_EQ(popup_generation, before + 1);
  // The re-pin task runs on the shared runtime, so its pause can be checked only once it is known
  // to be asleep.
  ASSERT_TRUE(sleeper->wait_for_sleepers(1));
  EXPECT_EQ(sleeper->durations(), std::vector<std::chrono::nanoseconds>{std::chrono::seconds(2)});
}

// After a failure the visible flag, the generation, the pin count and the number of sleeping tasks
// must be as before. The move itself is not undone when a later step fails, which is why some
// failing rows still expect a position.
TEST_F(PopupWindowTest, FailedShowsChangeNothingAndStartNoTask) {
  // The window starts at (0, 0), which the second monitor holds.
  const Monitor primary = whole_screen(2000, 0, 1280, 720, 1.0);
  // The two monitors give different corners, so the position tells which was chosen: 1624,804
  // here, and 2000 + 1280 - 296 = 2984 by 720 - 276 = 444 on the primary one.
  const Monitor under_window = whole_screen(0, 0, 1920, 1080, 1.0);
  const struct {
    const char* what;
    std::function<void(HeadlessApp&)> arrange;
    const char* error;  // nullptr: the show succeeds
    const char* position;
  } cases[] = {
      {"no popup", [](HeadlessApp&) {}, "popup window missing", nullptr},
      {"no monitor", [](HeadlessApp& a) { a.set_monitors({}); }, "no monitor available", nullptr},
      {"both questions fail",
       [](HeadlessApp& a) {
         // The failed lookups' own text does not reach the caller, who gets the same message as
         // with no monitors.
         a.fail("current_monitor agent-popup", "boom");
         a.fail("primary_monitor agent-popup", "boom");
       },
       "no monitor available", nullptr},
      {"the current monitor first",
       [&](HeadlessApp& a) {
         a.set_monitors({primary, under_window});
       },
       nullptr, "position agent-popup 1624,804"},
      {"no current monitor: the primary one", [&](HeadlessApp& a) { a.set_monitors({primary}); },
       nullptr, "position agent-popup 2984,444"},
      {"current monitor fails: the primary one",
       [&](HeadlessApp& a) {
         // Same monitors as in the row where the current one wins; only the failed lookup moves
         // the popup to the primary one.
         a.set_monitors({primary, under_window});
         a.fail("current_monitor agent-popup", "boom");
       },
       nullptr, "position agent-popup 2984,444"},
      {"position", [](HeadlessApp& a) { a.fail("position agent-popup", "cannot move"); },
       "cannot move", nullptr},
      {"event", [](HeadlessApp& a) { a.fail("emit agent-popup", "page gone"); }, "page gone",
       "position agent-popup 1624,804"},
      {"show", [](HeadlessApp& a) { a.fail("show agent-popup", "cannot show"); }, "cannot show",
       "position agent-popup 1624,804"},
      {"focus", [](HeadlessApp& a) { a.fail("focus agent-popup", "cannot focus"); }, "cannot focus",
       "position agent-popup 1624,804"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The set of windows is fixed when the app is created, so `arrange` cannot remove the popup.
    // This row is picked by its name, and the two strings must stay equal.
    app = std::string_view(c.what) == "no popup" ? HeadlessApp::create({"main"})
                                                 : HeadlessApp::create();
    app->set_monitors({whole_screen(0, 0, 1920, 1080, 1.0)});
    // Runs after the default screen is set, so that a row can replace it.
    c.arrange(*app);
    popup_visible = false;
    const std::uint64_t before = popup_generation;
    const auto shown = show();
    if (c.error == nullptr) {
      ASSERT_TRUE(shown) << shown.error();
      EXPECT_EQ(popup_generation, before + 1);
      ASSERT_TRUE(sleeper->wait_for_sleepers(1));
      // Ends this row's task; otherwise a later failing row would find a sleeper that is not its
      // own.
      popup_visible = false;
      sleeper->wake_all();
    } else {
      ASSERT_FALSE(shown);
      EXPECT_EQ(shown.error(), c.error);
      EXPECT_FALSE(popup_visible);
      EXPECT_EQ(popup_generation, before);
      EXPECT_EQ(pins(), 0u);
      EXPECT_EQ(sleeper->waiting(), 0u);
    }
    const auto actions = app->actions();
    // No move may come first when placing failed; the check for an empty list guards `front()`.
    if (c.position == nullptr)
      EXPECT_TRUE(actions.empty() || !actions.front().starts_with("position"));
    else
      EXPECT_EQ(actions.at(0), c.position);
  }
}

// Neither a failed handle lookup nor a failed pin makes the show fail, and the re-pin task still
// starts.
TEST_F(PopupWindowTest, PinFailuresAreOnlyLogged) {
  const struct {
    const char* operation;
    const char* logged;
  } cases[] = {
      {"handle agent-popup", "[agent-popup] hwnd lookup failed: no handle\n"},
      {"pin agent-popup", "[agent-popup] SetWindowPos failed: no handle\n"},
  };
  for (const auto& c : cases) {
    app = HeadlessApp::create();
    app->fail(c.operation, "no handle");
    ::testing::internal::CaptureStderr();
    const auto shown = show();
    // Capturing ends before the first ASSERT, so an early return cannot leave stderr redirected.
    const std::string logged = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ(logged, c.logged);
    EXPECT_TRUE(popup_visible);
    ASSERT_TRUE(sleeper->wait_for_sleepers(1));
    popup_visible = false;
    sleeper->wake_all();
  }
}

TEST_F(PopupWindowTest, OnlyTheLatestShowKeepsPinning) {
  ASSERT_TRUE(show());
  ASSERT_TRUE(show());
  ASSERT_TRUE(sleeper->wait_for_sleepers(2));
  // One pin from each show; the tasks have only slept so far.
  EXPECT_EQ(pins(), 2u);
  // Each wake: the first show's task has seen a newer generation and ended, the second pins once
  // and sleeps again.
  for (std::size_t round = 1; round <= 3; ++round) {
    sleeper->wake_all();
    // The surviving task pins before it sleeps, so the count is settled once it is asleep again.
    ASSERT_TRUE(sleeper->wait_for_sleepers(1)) << round;
    EXPECT_EQ(pins(), 2u + round);
  }
  // Hidden: the task ends at its next wake and pins no more.
  ASSERT_TRUE(testing::run_task(hide_agent_popup_window(app)));
  EXPECT_FALSE(app->visible("agent-popup"));
  sleeper->wake_all();
  ASSERT_TRUE(sleeper->wait_for_sleepers(0));
  // Two pins from the shows and three from the wakes; the wake after hiding added none.
  EXPECT_EQ(pins(), 5u);
}

// Starts the task directly instead of through a show, so every pin counted is the task's own.
TEST_F(PopupWindowTest, RepinTaskEndsOnAMissingWindowOrAnotherGeneration) {
  const struct {
    const char* what;
    bool visible;
    std::uint64_t generation_offset;  // from the task's own
    bool window;
    bool keeps_pinning;
  } cases[] = {
      {"shown, same generation", true, 0, true, true},
      {"hidden", false, 0, true, false},
      {"a later show", true, 1, true, false},
      {"window gone", true, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app = c.window ? HeadlessApp::create() : HeadlessApp::create({"main"});
    const std::uint64_t generation = popup_generation;
    popup_visible = true;
    // Shared with the completion handler, so the promise outlives an early return from the test.
    auto ended = std::make_shared<std::promise<void>>();
    auto done = ended->get_future();
    asio::co_spawn(framework::Runtime::shared().io(), reassert_popup_topmost(app, generation),
                   [ended](std::exception_ptr) { ended->set_value(); });
    // The state changes only while the task sleeps, so it is the check after the pause that
    // decides.
    ASSERT_TRUE(sleeper->wait_for_sleepers(1));
    popup_visible = c.visible;
    popup_generation += c.generation_offset;
    sleeper->wake_all();
    if (c.keeps_pinning) {
      ASSERT_TRUE(sleeper->wait_for_sleepers(1));
      EXPECT_EQ(pins(), 1u);
      popup_visible = false;
      sleeper->wake_all();
    } else {
      EXPECT_EQ(pins(), 0u);
    }
    // The task must have ended before the next row changes the shared state, including the one
    // that kept pinning.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
}

// Hiding succeeds and clears the flag both when the window refuses and when there is no popup
// window at all.
TEST_F(PopupWindowTest, HideNeverFails) {
  popup_visible = true;
  const std::uint64_t generation = popup_generation;
  app->fail("hide agent-popup", "cannot hide");
  EXPECT_TRUE(testing::run_task(hide_agent_popup_window(app)));
  EXPECT_FALSE(popup_visible);
  popup_visible = true;
  EXPECT_TRUE(testing::run_task(hide_agent_popup_window(HeadlessApp::create({"main"}))));
  EXPECT_FALSE(popup_visible);
  // Hiding leaves the generation alone; the cleared flag is enough to end the task.
  EXPECT_EQ(popup_generation, generation);
}

}  // namespace
}  // namespace tovra::agent
