/*
 * Checks how a command name and its JSON arguments become an answer. The table tests cover names
 * and handlers directly, while the others send calls through the test helper and compare the ok
 * flag and text that come back. Errors are compared as exact text in many cases, so rewording one
 * breaks a test here. The start-hidden flag is state set outside a call and read by a command, and
 * the window test passes in its own headless app to inspect what was done to it.
 */
#include "shell/command_router.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "shell/invoke.hpp"
#include "shell/start_hidden.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

using testing::call_command;
using ::testing::HasSubstr;

// Ties the table's contents to what lookup depends on. Adding, removing or renaming a command
// means revisiting the counts and length limits here.
TEST(CommandTable, SixtyThreeDistinctNamesOfEightToTwentyEightBytes) {
  std::set<std::string_view> names;
  std::size_t at_once = 0;
  for (const auto& entry : command_table()) {
    EXPECT_GE(entry.name.size(), 8u) << entry.name;
    EXPECT_LE(entry.name.size(), 28u) << entry.name;
    // 27 is a gap inside the permitted range of 8 to 28: no command has a name of that length. The
    // matching test below tries a 27-byte name for this reason.
    EXPECT_NE(entry.name.size(), 27u) << entry.name;
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    // Compares addresses, so lookup must return the table's own element and not a copy. The loop
    // variable has to be a reference for the same reason.
    EXPECT_EQ(find_command(entry.name), &entry);
    // `kind` decides which of the two handler pointers must be set. With 5 entries answered at
    // once, the other 58 need a `task`.
    if (entry.kind == RunKind::AtOnce) {
      ++at_once;
      EXPECT_NE(entry.at_once, nullptr) << entry.name;
    } else {
      EXPECT_NE(entry.task, nullptr) << entry.name;
    }
  }
  EXPECT_EQ(names.size(), 63u);
  EXPECT_EQ(at_once, 5u);
}

// Lookup is by exact bytes: case, surrounding blanks and a trailing NUL all make a name unknown.
// The lengths 7, 8, 27, 28 and 29 probe both ends of the accepted range and the gap in it.
TEST(CommandRouter, MatchesExactNamesOnly) {
  const struct {
    std::string name;
    bool known;
  } cases[] = {
      {"quit_ap", false},                        // 7 bytes
      {"quit_app", true},                        // 8 bytes
      {"get_component_temperaturesx", false},    // 27 bytes
      {"update_notification_settings", true},    // 28 bytes
      {"update_notification_settingsx", false},  // 29 bytes
      {"Quit_app", false},
      {"QUIT_APP", false},
      {"quit_app ", false},
      {std::string("quit_app\0", 9), false},
      {" quit_app", false},
      {"", false},
      {"get_agent_state", true},
  };
  for (const auto& c : cases) EXPECT_EQ(find_command(c.name) != nullptr, c.known) << c.name;
}

// This name has 26 bytes, a length within the table's range, so it has to be turned down for its
// content and not merely for its size.
TEST(CommandRouter, UnknownNameIsRejectedByTheFrameworkNamingIt) {
  auto outcome = call_command("get_component_temperaturez");
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->ok);
  EXPECT_EQ(outcome->text, "command get_component_temperaturez not found");
}

TEST(CommandRouter, FrameworkCommandsWithoutABackendAreNotAllowed) {
  auto outcome = call_command("plugin:window|set_title");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->text, "Command plugin:window|set_title not allowed by ACL");
}

// A null `error` means that the exact wording is left open, but the call must still fail and name
// its command. 4294967296 is 2^32, one more than a u32 can hold. When `toggle_startup_program`
// gets a bad `enabled` and no `name`, the missing `name` is reported, which fixes the order in
// which arguments are read.
TEST(CommandRouter, ArgumentErrorsNameCommandAndKey) {
  const struct {
    const char* command;
    const char* args;
    const char* error;
  } cases[] = {
      {"kill_process", R"({"pid":"x"})",
       "invalid args `pid` for command `kill_process`: invalid type: string \"x\", expected u32"},
      {"kill_process", R"({})",
       "invalid args `pid` for command `kill_process`: command kill_process missing required key "
       "pid"},
      {"kill_process", R"({"pid":4294967296})",
       "invalid args `pid` for command `kill_process`: invalid value: integer `4294967296`, "
       "expected u32"},
      {"kill_process", R"({"pid":-1})", nullptr},
      {"kill_process", R"({"pid":12.0})", nullptr},
      {"set_user_grid_intensity", R"({"gPerKwh":"386"})",
       "invalid args `gPerKwh` for command `set_user_grid_intensity`: invalid type: string "
       "\"386\", expected f64"},
      {"set_user_grid_intensity", R"({"gPerKwh":null})", nullptr},
      {"toggle_startup_program", R"({"enabled":"true"})",
       "invalid args `name` for command `toggle_startup_program`: command toggle_startup_program "
       "missing required key name"},
      {"toggle_startup_program", R"({"name":"x","enabled":"true"})",
       "invalid args `enabled` for command `toggle_startup_program`: invalid type: string "
       "\"true\", expected a boolean"},
      {"move_to_recycle_bin", R"({"paths":[1]})", nullptr},
      {"move_to_recycle_bin", R"({"paths":"a"})", nullptr},
      {"open_file_location", R"({"path":5})", nullptr},
      {"scan_files", R"({})", nullptr},
      {"agent_daily_preview", R"({"tone":5})", nullptr},
      {"save_agent_state", R"({"state":{}})",
       "invalid args `state` for command `save_agent_state`: missing field `schedule`"},
      {"save_agent_state", R"({"state":"x"})", nullptr},
      {"update_notification_settings", R"({})", nullptr},
  };
  for (const auto& c : cases) {
    auto outcome = call_command(c.command, c.args);
    ASSERT_TRUE(outcome) << c.command;
    EXPECT_FALSE(outcome->ok) << c.command << " " << c.args;
    EXPECT_THAT(outcome->text, HasSubstr(std::string("for command `") + c.command + "`"));
    if (c.error) {
      EXPECT_EQ(outcome->text, c.error);
    }
  }
}

// The flag outlives each call, so both values are set explicitly. Going from true to false also
// leaves it cleared for tests that run later in the same process.
TEST(CommandRouter, IsAutostartAnswersTheStartFlag) {
  for (bool hidden : {true, false}) {
    set_start_hidden(hidden);
    auto outcome = call_command("is_autostart");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, hidden ? "true" : "false");
  }
}

TEST(CommandRouter, ShowWindowShowsAndFocusesMain) {
  auto app = framework::HeadlessApp::create();
  auto outcome = call_command("show_window", "{}", app);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->text, "null");
  // The order is part of the check: the window is shown before it is given focus.
  EXPECT_EQ(app->actions(), (std::vector<std::string>{"show main", "focus main"}));
  // Without a main window there is nothing to show, and that is no failure.
  auto bare = framework::HeadlessApp::create({"agent-popup"});
  EXPECT_EQ(call_command("show_window", "{}", bare)->text, "null");
}

// The arguments make no difference: an empty object, an unknown key and a bare null all get the
// same refusal.
TEST(CommandRouter, DumpAppsAuditAlwaysRefuses) {
  for (const char* args : {"{}", R"({"x":1})", "null"}) {
    auto outcome = call_command("dump_apps_audit", args);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->text, "dump_apps_audit is only available in debug builds");
  }
}

// Starts 16 calls before collecting any, alternating a valid one with one whose arguments are
// wrong. Mixing them shows that an answer does not end up with another caller.
TEST(CommandRouter, ConcurrentCallsAreEachAnswered) {
  testing::TempDir dir;
  testing::IsolatedFolders folders(dir.path());
  std::vector<std::future<testing::CallOutcome>> calls;
  for (int i = 0; i < 8; ++i) {
    calls.push_back(testing::start_call("get_notification_settings", "{}"));
    calls.push_back(testing::start_call("kill_process", R"({"pid":"x"})"));
  }
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Waiting with a limit turns an unanswered call into a test failure; get() alone would block
    // for good.
    ASSERT_EQ(calls[i].wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto outcome = calls[i].get();
    // Even positions hold the settings calls, which succeed, and odd ones the calls with a bad
    // pid. Changing the push order above would invert this.
    EXPECT_EQ(outcome.ok, i % 2 == 0) << outcome.text;
  }
}

}  // namespace
}  // namespace tovra::shell
