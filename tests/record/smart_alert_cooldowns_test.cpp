/*
 * Checks the clock arithmetic behind alerts and the daily summary, and the JSON form of the
 * cooldown stamps. Times of day become minutes since midnight through parse_hh_mm; quiet_window
 * builds on that, and daily_summary_due_minute uses a window to move the summary out of quiet
 * hours. Cooldown stamps are plain seconds compared with a given now, so no test depends on the
 * real clock.
 */
#include "record/smart_alert_cooldowns.hpp"

#include <gtest/gtest.h>

namespace tovra::record {
namespace {

TEST(ParseHhMm, Table) {
  // The value is hours times 60 plus minutes: 9 * 60 + 15 = 555. White space around either part,
  // leading zeros and one plus sign are accepted, but there must be exactly one colon. 4294967296
  // is 2^32: wrapped to 32 bits it would pass for hour 0.
  const struct {
    std::string text;
    std::optional<unsigned> minutes;
  } cases[] = {
      {"09:15", 555},
      {"9:15", 555},
      {" 09 : 15 ", 555},
      {"\t09\xC2\xA0:\xE3\x80\x80"
       "15\n",
       555},  // no-break and ideographic spaces
      {"9:5", 545},
      {"09:05", 545},
      {"+7:+30", 450},
      {"23:59", 1439},
      {"00:00", 0},
      {"0009:0015", 555},
      {"24:00", std::nullopt},
      {"12:60", std::nullopt},
      {"09:15:00", std::nullopt},
      {"09:15:", std::nullopt},
      {":15", std::nullopt},
      {"09:", std::nullopt},
      {"0915", std::nullopt},
      {"", std::nullopt},
      {"9h15", std::nullopt},
      {"-1:00", std::nullopt},
      {"+:00", std::nullopt},
      {"++1:00", std::nullopt},
      {"4294967296:00", std::nullopt},
      {"4294967295:00", std::nullopt},
      {"\xEF\xBC\x99:15", std::nullopt},  // full-width digit
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hh_mm(c.text), c.minutes) << "'" << c.text << "'";
}

// Equal start and end give no window at all, not one that lasts the whole day.
TEST(QuietWindow, ExistsOnlyWhenEnabledParsedAndDistinct) {
  EXPECT_FALSE(quiet_window(false, "20:00", "09:00"));
  EXPECT_FALSE(quiet_window(true, "22:00", "22:00"));
  EXPECT_FALSE(quiet_window(true, "25:00", "09:00"));
  EXPECT_FALSE(quiet_window(true, "20:00", "soon"));
  EXPECT_TRUE(quiet_window(true, "20:00", "09:00"));
}

// The first window crosses midnight, so it holds minutes from 1200 up or below 540; the second
// lies within one day and holds 780 to 839.
TEST(QuietWindow, ContainsStartButNotEnd) {
  const struct {
    const char *start, *end, *at;
    bool inside;
  } cases[] = {
      {"20:00", "09:00", "20:00", true},  {"20:00", "09:00", "23:59", true},
      {"20:00", "09:00", "00:00", true},  {"20:00", "09:00", "08:59", true},
      {"20:00", "09:00", "09:00", false}, {"20:00", "09:00", "19:59", false},
      {"13:00", "14:00", "13:00", true},  {"13:00", "14:00", "13:59", true},
      {"13:00", "14:00", "14:00", false}, {"13:00", "14:00", "12:59", false},
  };
  for (const auto& c : cases) {
    const auto window = quiet_window(true, c.start, c.end);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->contains(*parse_hh_mm(c.at)), c.inside)
        << c.start << "-" << c.end << " at " << c.at;
  }
}

TEST(DailySummaryDue, FallsBackAndLeavesQuietHours) {
  const auto evening = quiet_window(true, "20:00", "09:00");
  EXPECT_EQ(daily_summary_due_minute("09:15", evening), 555u);
  EXPECT_EQ(daily_summary_due_minute("garbage", std::nullopt), 555u);
  EXPECT_EQ(daily_summary_due_minute("07:00", evening), 545u);  // 09:00 + 5
  // 23:00 is quiet until 23:57, and five minutes later would be minute 1442, past the end of the
  // day, so the result stops at 1439.
  EXPECT_EQ(daily_summary_due_minute("23:00", quiet_window(true, "22:00", "23:57")), 1439u);
}

// Six hours are 21600 seconds: a stamp 21599 seconds old still holds, one exactly 21600 seconds
// old does not.
TEST(Cooldown, HoldsForSixHoursButNotForFutureStamps) {
  const std::int64_t now = 1'000'000;
  EXPECT_FALSE(cooldown_holds(std::nullopt, now));
  EXPECT_TRUE(cooldown_holds(now - 21599, now));
  EXPECT_FALSE(cooldown_holds(now - 21600, now));
  EXPECT_FALSE(cooldown_holds(now + 100, now));  // clock set back: the stamp no longer holds
  EXPECT_TRUE(cooldown_holds(now, now));
  // Extreme stamps do not overflow into "held".
  EXPECT_FALSE(cooldown_holds(std::numeric_limits<std::int64_t>::max(), 0));
  // Zero minus the smallest value does not fit a signed 64-bit number, so the age cannot come from
  // a plain subtraction.
  EXPECT_FALSE(cooldown_holds(std::numeric_limits<std::int64_t>::min(), 0));
}

TEST(CooldownsJson, ReadTable) {
  // Arrays go by position: long_uptime, high_ram, high_cpu, high_gpu. Negative stamps are
  // accepted, but 1e3 is refused although it is whole, and so is 9223372036854775808, one above
  // the signed maximum.
  const struct {
    const char* text;
    bool ok;
    SmartAlertCooldowns expected;
  } cases[] = {
      {"{}", true, {}},
      {"[]", true, {}},
      {R"({"last_high_ram":null})", true, {}},
      {R"({"last_high_cpu":-5,"other":[1]})", true, {std::nullopt, std::nullopt, -5, std::nullopt}},
      {"[1,null,3]", true, {1, std::nullopt, 3, std::nullopt}},
      {"[1,2,3,4,5]", false, {}},
      {R"({"last_long_uptime":1.5})", false, {}},
      {R"({"last_long_uptime":1e3})", false, {}},
      {R"({"last_long_uptime":9223372036854775808})", false, {}},
      {R"({"last_long_uptime":"1"})", false, {}},
      {R"({"last_long_uptime":1,"last_long_uptime":2})", false, {}},
      {R"({"Last_High_Ram":5})", true, {}},
      {"true", false, {}},
  };
  for (const auto& c : cases) {
    auto r = deserialize_smart_alert_cooldowns(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (r && c.ok) {
      EXPECT_EQ(*r, c.expected) << c.text;
    }
  }
  EXPECT_EQ(deserialize_smart_alert_cooldowns("true").error(),
            "invalid type: boolean `true`, expected struct SmartAlertCooldowns");
}

TEST(CooldownsJson, WritesMembersInOrderWithNulls) {
  SmartAlertCooldowns c;
  c.last_high_cpu = -7;
  EXPECT_EQ(
      json::dump_compact(smart_alert_cooldowns_to_json(c)),
      R"({"last_long_uptime":null,"last_high_ram":null,"last_high_cpu":-7,"last_high_gpu":null})");
}

}  // namespace
}  // namespace tovra::record
