// The popup's commands, called as a page calls them, against the headless desktop.
#include <gtest/gtest.h>

#include "shell/popup_command_test.hpp"

namespace tovra::shell {
namespace {

using framework::EmittedEvent;
using framework::HeadlessApp;

using PopupCommandsTest = testing::PopupCommandTest;

// Calls the popup commands and checks the traces they leave: the events sent, the window actions
// in order, and the agent::popup_visible flag. call() uses whatever `app` the fixture holds at
// that moment, so loops replace `app` to start each case with empty events and actions. The flag
// is shared by the whole process and a new `app` does not reset it; a case that needs a given
// value must set it. Event lists are compared whole, so an extra event fails a test too.
TEST_F(PopupCommandsTest, ShowAgentPopupSendsThePayloadAndShows) {
  // The payload may come as an object or as an array in field order, and both are sent on in one
  // full form. Whole numbers in the decimal fields gain a fraction, 184 becoming 184.0, while
  // findings_count stays whole, and a `mode` that was not given is sent as null.
  const struct {
    const char* args;
    const char* event;
  } cases[] = {
      {R"({"payload":{"title":"Daily summary","body":"Two things.","co2_g":184,)"
       R"("energy_wh":470.5,"annual_cost_eur":1.31,"findings_count":2}})",
       R"({"title":"Daily summary","body":"Two things.","co2_g":184.0,"energy_wh":470.5,)"
       R"("annual_cost_eur":1.31,"findings_count":2,"mode":null})"},
      {R"({"payload":["Alert","RAM is high.",0,0,0,0,"smart_alert"]})",
       R"({"title":"Alert","body":"RAM is high.","co2_g":0.0,"energy_wh":0.0,)"
       R"("annual_cost_eur":0.0,"findings_count":0,"mode":"smart_alert"})"},
  };
  for (const auto& c : cases) {
    app = HeadlessApp::create();
    const auto outcome = call("show_agent_popup", c.args);
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(outcome.text, "null");
    EXPECT_EQ(app->events(),
              (std::vector<EmittedEvent>{{"agent-popup", "popup-payload", c.event}}));
    EXPECT_TRUE(app->visible("agent-popup"));
    EXPECT_TRUE(agent::popup_visible);
  }
}

TEST_F(PopupCommandsTest, ShowAgentPopupRefusals) {
  // A complete payload, so the cases that use it can fail only because of the window or the
  // monitor.
  const std::string full =
      R"({"payload":{"title":"t","body":"b","co2_g":1,"energy_wh":1,"annual_cost_eur":1,"findings_count":1}})";
  const struct {
    const char* what;
    std::vector<std::string> labels;
    bool monitors;
    std::string args;
    const char* error;
  } cases[] = {
      {"no title",
       {"main", "agent-popup"},
       true,
       R"({"payload":{"body":"b","co2_g":1,"energy_wh":1,"annual_cost_eur":1,"findings_count":1}})",
       "invalid args `payload` for command `show_agent_popup`: missing field `title`"},
      {"no payload",
       {"main", "agent-popup"},
       true,
       "{}",
       "invalid args `payload` for command `show_agent_popup`: command show_agent_popup missing "
       "required key payload"},
      {"no popup window", {"main"}, true, full, "popup window missing"},
      {"no monitor", {"main", "agent-popup"}, false, full, "no monitor available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app = HeadlessApp::create(c.labels);
    // Emptied before the call, because the command needs a monitor at the time it runs.
    if (!c.monitors) app->set_monitors({});
    const auto outcome = call("show_agent_popup", c.args);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, c.error);
    // A refusal must come before any effect: the window is not touched, no payload is sent and the
    // flag stays false.
    EXPECT_TRUE(app->actions().empty());
    EXPECT_TRUE(app->events().empty());
    EXPECT_FALSE(agent::popup_visible);
  }
}

TEST_F(PopupCommandsTest, TriggerShowsTheCheckInAndCloseHides) {
  ASSERT_EQ(call("trigger_show_popup_now").text, "null");
  // This command takes no payload and sends its own fixed one, where the 12 in the sentence and in
  // findings_count must agree.
  EXPECT_EQ(app->events(),
            (std::vector<EmittedEvent>{
                {"agent-popup", "popup-payload",
                 R"({"title":"Quick check-in","body":"I spotted 12 cleanup opportunities. )"
                 R"(Worth a minute?","co2_g":184.0,"energy_wh":470.0,"annual_cost_eur":1.31,)"
                 R"("findings_count":12,"mode":null})"}}));
  EXPECT_TRUE(app->visible("agent-popup"));

  for (int i = 0; i < 2; ++i) {  // the second time the popup is already hidden
    const auto closed = call("close_popup");
    EXPECT_TRUE(closed.ok);
    EXPECT_EQ(closed.text, "null");
    EXPECT_FALSE(app->visible("agent-popup"));
    EXPECT_FALSE(agent::popup_visible);
  }
  // With no popup window at all, closing still succeeds, whereas showing is refused with "popup
  // window missing".
  app = HeadlessApp::create({"main"});
  EXPECT_EQ(call("close_popup").text, "null");
}

TEST_F(PopupCommandsTest, OpenMainAtAgentRestoresMainAndHidesThePopup) {
  // The shown state is set up by hand, flag and window both, since no command has shown the popup
  // in this test.
  agent::popup_visible = true;
  ASSERT_TRUE(app->window("agent-popup")->show());
  app->minimize("main");
  const auto outcome = call("popup_open_main_at_agent");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, "null");
  // The first action is the test's own show. The command then restores the main window before it
  // shows and focuses it, and hides the popup last, so the user is not left without a window if a
  // step fails.
  EXPECT_EQ(app->actions(),
            (std::vector<std::string>{"show agent-popup", "unminimize main", "show main",
                                      "focus main", "hide agent-popup"}));
  // Only the main window gets the event, and its payload is null.
  EXPECT_EQ(app->events(), (std::vector<EmittedEvent>{{"main", "tovra:focusAgent", "null"}}));
  EXPECT_FALSE(app->minimized("main"));
  EXPECT_TRUE(app->visible("main"));
  EXPECT_FALSE(app->visible("agent-popup"));
  EXPECT_FALSE(agent::popup_visible);
}

TEST_F(PopupCommandsTest, OpenMainAtAgentFailures) {
  // Failing to unminimize is ignored, but a failed show, focus or event rejects the call and
  // leaves the popup up, because hiding comes after them. Having no main window counts as success,
  // and the popup is still hidden.
  const struct {
    const char* what;
    std::vector<std::string> labels;
    // The step that is made to fail, written as the action and the window label; null lets every
    // step succeed.
    const char* failing;
    bool ok;
    const char* text;
    bool popup_hidden;
  } cases[] = {
      {"unminimize fails: ignored", {"main", "agent-popup"}, "unminimize main", true, "null", true},
      {"show fails", {"main", "agent-popup"}, "show main", false, "cannot show", false},
      {"focus fails", {"main", "agent-popup"}, "focus main", false, "cannot show", false},
      {"event fails", {"main", "agent-popup"}, "emit main", false, "cannot show", false},
      {"no main window", {"agent-popup"}, nullptr, true, "null", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app = HeadlessApp::create(c.labels);
    ASSERT_TRUE(app->window("agent-popup")->show());
    // Set again for each case, because a case that succeeds leaves the flag false for the next
    // one.
    agent::popup_visible = true;
    if (c.failing) app->fail(c.failing, "cannot show");
    const auto outcome = call("popup_open_main_at_agent");
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.text, c.text);
    // The window and the flag are held to the same expectation, so neither may change without the
    // other.
    EXPECT_EQ(app->visible("agent-popup"), !c.popup_hidden);
    EXPECT_EQ(agent::popup_visible.load(), !c.popup_hidden);
  }
}

}  // namespace
}  // namespace tovra::shell
