// The daily-summary and smart-alert commands, called as a page calls them, against the headless
// desktop and a temporary agent record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/agent_smart_alerts.hpp"
#include "record/agent_state_store.hpp"
#include "shell/popup_command_test.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

using framework::HeadlessApp;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Monday 2026-12-14 10:00 UTC; local time is UTC here.
constexpr std::int64_t kMonday = 1'797'242'400;

class AgentAutomationCommands : public testing::PopupCommandTest {
 protected:
  // Writes a complete record built from the defaults, so a second call in the same test drops
  // whatever the first one set.
  void store(const std::function<void(record::AgentState&)>& change) {
    record::AgentState state = record::agent_state_default();
    // get_agent_state raises this flag on a fresh default record; with it set here, the stored
    // record is already past that step.
    state.stats_reset_v1 = true;
    change(state);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(record::write_agent_state(state));
  }

  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  testing::ScopedClock clock{std::make_shared<core::FakeClock>(kMonday)};
};

TEST_F(AgentAutomationCommands, DailyPreviewTakesAnOptionalTone) {
  store([](record::AgentState& s) { s.history = {{"2026-12-13T09:00:00+00:00", 96, 0.3, 0, 3}}; });
  // The answer without a tone is the yardstick: an empty tone, auto and null must give the same
  // text to the last character.
  const std::string automatic = call("agent_daily_preview").text;
  EXPECT_THAT(automatic, StartsWith(R"({"kind":"ready","title":"Reduce your carbon emissions")"));
  for (const char* args : {R"({"tone":""})", R"({"tone":"auto"})", R"({"tone":null})"})
    EXPECT_EQ(call("agent_daily_preview", args).text, automatic) << args;
  EXPECT_THAT(call("agent_daily_preview", R"({"tone":"curious"})").text,
              HasSubstr(R"("title":"Worth a quick check?")"));
  // A tone of the wrong type is refused, not taken as automatic.
  const auto refused = call("agent_daily_preview", R"({"tone":5})");
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(refused.text, StartsWith("invalid args `tone` for command `agent_daily_preview`"));
}

TEST_F(AgentAutomationCommands, DailySummaryNowShowsThePopupAndAnswersTheBody) {
  // The run's 0.3 kWh appears in the payload as 300 Wh, and its 96 g unchanged.
  store([](record::AgentState& s) { s.history = {{"2026-12-13T09:00:00+00:00", 96, 0.3, 0, 3}}; });
  const auto shown = call("trigger_daily_summary_now", R"({"tone":"concrete"})");
  ASSERT_TRUE(shown.ok) << shown.text;
  EXPECT_EQ(shown.text, R"("Tovra identified these savings:")");
  ASSERT_EQ(app->events().size(), 1u);
  EXPECT_EQ(app->events()[0].event, "popup-payload");
  EXPECT_THAT(app->events()[0].payload,
              StartsWith(R"({"title":"Cleanup opportunities ready","body":"Tovra identified )"
                         R"(these savings:","co2_g":96.0,"energy_wh":300.0,)"));
  EXPECT_TRUE(app->visible("agent-popup"));
  // A summary asked for by hand leaves the date of the last daily summary unset.
  EXPECT_EQ(record::load_agent_state().last_daily_summary_date, std::nullopt);

  // A new desktop with the main window alone: with no popup window to show, the command must fail
  // instead of answering the body.
  app = HeadlessApp::create({"main"});
  const auto refused = call("trigger_daily_summary_now");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "popup window missing");
}

TEST_F(AgentAutomationCommands, SmartAlertCheckAnswersTheAlertOrNull) {
  // The load window is shared by the whole process, so it is emptied before and after; samples
  // left in it could raise or hide an alert in another test.
  agent::ram_load_window().clear();
  for (int i = 0; i < 15; ++i) agent::ram_load_window().push(99.0f);
  // The test machine's own uptime is whatever it is: leave that kind out.
  store([](record::AgentState& s) {
    s.notification_settings.smart_alerts.long_uptime = false;
    // One minute is well inside the six-hour cooldown, so an ordinary check would hold this alert
    // back.
    s.smart_alert_cooldowns.last_high_ram = kMonday - 60;  // a forced check ignores it
  });
  EXPECT_EQ(call("trigger_smart_alert_check").text,
            R"({"kind":"high_ram","title":"RAM has stayed high",)"
            R"("subtitle":"Closing unused apps may help responsiveness."})");
  // The forced check passes over the old stamp but still writes a new one, so the cooldown starts
  // again from now.
  EXPECT_EQ(record::load_agent_state().smart_alert_cooldowns.last_high_ram, kMonday);
  ASSERT_EQ(app->events().size(), 1u);
  EXPECT_THAT(app->events()[0].payload, HasSubstr(R"("mode":"smart_alert")"));

  // RAM still counts as high, since the window has not been emptied; turning alerts off as a whole
  // is enough to stop even a forced check.
  store([](record::AgentState& s) { s.notification_settings.smart_alerts.enabled = false; });
  EXPECT_EQ(call("trigger_smart_alert_check").text, "null");
  agent::ram_load_window().clear();
}

}  // namespace
}  // namespace tovra::shell
