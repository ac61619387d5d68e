/*
 * Checks how a record is turned into JSON text and back, without going through the store. Several
 * tests build an object from one fixed set of members plus the ones under test, read it, and
 * compare the state or the exact error message. The reader for text refuses a known member that
 * appears twice, while the reader for an already parsed object lets the later one count. A record
 * can also come as an array, whose elements go by position.
 */
#include "record/agent_state.hpp"

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace tovra::record {
namespace {

// These six members are enough for an object to be read. last_run is not among them: left out, it
// takes its default.
constexpr const char* kRequired =
    R"("schedule":"manual","trust_files":"ask","trust_startup":"ask","trust_processes":"ask","trust_system":"ask","history":[])";

// The extra members go after the required ones, so an extra that repeats a key is its second
// occurrence in the text.
std::string object_with(const std::string& extra) {
  return std::string("{") + kRequired + (extra.empty() ? "" : "," + extra) + "}";
}

class AgentStateTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
};

TEST_F(AgentStateTest, MinimalObjectFillsMissingDefaults) {
  auto s = deserialize_agent_state(object_with(""));
  ASSERT_TRUE(s) << s.error();
  // The default has the three notification flags set. A record without them must read as false, or
  // the store would take their migrations as done.
  AgentState expected = agent_state_default();
  expected.notification_defaults_v1 = false;  // missing flags read as false
  expected.notification_defaults_v2 = false;
  expected.notification_defaults_v3 = false;
  EXPECT_EQ(*s, expected);
}

TEST_F(AgentStateTest, ReadErrorsTable) {
  // A wrong type is reported ahead of a missing key, even when both apply. The row with "unknown"
  // shows that an unfamiliar key is passed over, since the complaint is about trust_files.
  const struct {
    std::string text;
    // nullptr means that the text must be refused, with the message left open.
    const char* error;
  } cases[] = {
      {"{}", "missing field `schedule`"},
      {R"({"Schedule":"manual"})", "missing field `schedule`"},
      {object_with(R"("schedule":"daily")"), "duplicate field `schedule`"},
      {object_with(R"("last_run":null,"last_run":"x")"), "duplicate field `last_run`"},
      {object_with(R"("lifetime_runs":3.0)"), "invalid type: floating point `3.0`, expected u64"},
      {object_with(R"("lifetime_runs":-1)"), "invalid value: integer `-1`, expected u64"},
      {object_with(R"("file_filter":null)"), "invalid type: null, expected struct Raw"},
      {R"({"schedule":"manual","trust_files":"ask","trust_startup":"ask","trust_processes":"ask","trust_system":"ask","history":null})",
       "invalid type: null, expected a sequence"},
      // Values are read in the order of the text; missing keys only count once all have read.
      {R"({"schedule":5})", "invalid type: integer `5`, expected a string"},
      {R"({"trust_files":5,"schedule":true})", "invalid type: integer `5`, expected a string"},
      {R"({"schedule":"x","trust_system":[],"trust_files":{}})",
       "invalid type: sequence, expected a string"},
      {R"({"lifetime_runs":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"file_filter":{"min_size_kb":"big"}})", "invalid type: string \"big\", expected u64"},
      {R"({"schedule":"x","unknown":5})", "missing field `trust_files`"},
      {R"([null,"manual","ask","ask","ask","ask"])",
       "invalid length 6, expected struct AgentState with 22 elements"},
      {"\"state\"", "invalid type: string \"state\", expected struct AgentState"},
      {object_with("") + "x", nullptr},
  };
  for (const auto& c : cases) {
    auto s = deserialize_agent_state(c.text);
    ASSERT_FALSE(s) << c.text;
    if (c.error) {
      EXPECT_EQ(s.error(), c.error) << c.text;
    }
  }
  // Seven elements and 16 nulls make 23, one more than the 22 a record has, and it is the excess
  // that gets reported.
  std::string too_long = "[null,\"manual\",\"ask\",\"ask\",\"ask\",\"ask\",[]";
  for (int i = 0; i < 16; ++i) too_long += ",null";
  EXPECT_EQ(deserialize_agent_state(too_long + "]").error(),
            "invalid length 23, expected fewer elements in array");
}

TEST_F(AgentStateTest, ValueFormsTable) {
  // Integers are accepted where a floating-point value is kept, so 12 reads as 12.0. The repeated
  // unknown key does no harm, because the duplicate check concerns known members.
  auto s = deserialize_agent_state(object_with(
      R"("lifetime_co2_savings_g":12,"user_grid_intensity_g_per_kwh":-3,"unknown":1,"unknown":[2],"schedule_x":"y")"));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->lifetime_co2_savings_g, 12.0);
  EXPECT_EQ(s->user_grid_intensity_g_per_kwh, -3.0);

  auto null_grid = deserialize_agent_state(object_with(R"("user_grid_intensity_g_per_kwh":null)"));
  ASSERT_TRUE(null_grid);
  // An explicit null leaves this value unset, whereas null for file_filter is refused in the table
  // above.
  EXPECT_FALSE(null_grid->user_grid_intensity_g_per_kwh);
}

TEST_F(AgentStateTest, ArrayFormOfSevenReadsLikeTheMinimalObject) {
  // By position these are last_run, schedule, the four trust settings and history. Elements left
  // off at the end are filled in as missing members are.
  auto from_array = deserialize_agent_state(R"([null,"manual","ask","ask","ask","ask",[]])");
  auto from_object = deserialize_agent_state(object_with(""));
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(*from_array, *from_object);
}

TEST_F(AgentStateTest, BothWritersRoundTripTheDefaultAndOddValues) {
  AgentState s = agent_state_default();
  s.schedule = "fortnightly";  // not offered by the pages, kept anyway
  s.history.push_back({"2026-12-14T09:15:00Z", 1.5, 0.25, 1024, 3});
  s.user_grid_intensity_g_per_kwh = 386.0;
  s.daily_metrics.cpu_joules["2026-12-14"] = 12.0;
  s.smart_alert_cooldowns.last_high_cpu = 5;
  s.first_run = "2026-04-02T08:00:00Z";
  s.counted_findings = {"00ff00ff00ff00ff", "0123456789abcdef"};
  for (const auto& text : {agent_state_to_json(s), agent_state_to_pretty_json(s)}) {
    auto back = deserialize_agent_state(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, s);
  }
  const auto compact = agent_state_to_json(agent_state_default());
  // No string in the default record holds a space, so a space or line break found here would come
  // from the writer's layout.
  EXPECT_EQ(compact.find_first_of(" \n"), std::string::npos);
  EXPECT_TRUE(compact.starts_with(R"({"last_run":null,"schedule":"manual",)")) << compact;
  EXPECT_NE(compact.find(R"("lifetime_co2_savings_g":0.0,)"), std::string::npos);
  EXPECT_TRUE(agent_state_to_pretty_json(s).starts_with("{\n  \"last_run\": null,\n"));
  // The first run and the counted findings come last, so records of twenty fields still read,
  // and unknown to older readers they are skipped.
  EXPECT_TRUE(compact.ends_with(R"(,"first_run":null,"counted_findings":[]})")) << compact;
  EXPECT_EQ(deserialize_agent_state(object_with(""))->first_run, std::nullopt);
  EXPECT_TRUE(deserialize_agent_state(object_with(""))->counted_findings.empty());
}

TEST_F(AgentStateTest, CommandArgumentReadersLetTheLaterValueCount) {
  // deserialize_agent_state refuses such a text for its duplicate field. Here the value is parsed
  // first, and weekly, the second schedule, replaces manual.
  auto object = json::parse(object_with(R"("schedule":"weekly")"));
  auto s = agent_state_from_json_object(*object);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->schedule, "weekly");
  EXPECT_FALSE(agent_state_from_json_array(*object));
  // The array may stop anywhere after history; here the tenth element, 3, lands in lifetime_runs.
  auto array = json::parse(R"([null,"daily","ask","ask","ask","ask",[],1.0,2.0,3])");
  auto from_array = agent_state_from_json_array(*array);
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(from_array->lifetime_runs, 3u);
  EXPECT_FALSE(agent_state_from_json_object(*array));
}

TEST_F(AgentStateTest, TrimHistoryKeepsTheNewestFive) {
  std::vector<AgentRunHistoryEntry> history;
  // The newest entry stands at the back, so of 1 to 7 the first two go and 3 to 7 stay in their
  // order.
  for (int i = 1; i <= 7; ++i) history.push_back({std::to_string(i), 0, 0, 0, 0});
  trim_agent_history(history);
  ASSERT_EQ(history.size(), 5u);
  EXPECT_EQ(history.front().scanned_at, "3");
  EXPECT_EQ(history.back().scanned_at, "7");
}

}  // namespace
}  // namespace tovra::record
