/*
 * Checks how notification settings are read from and written to JSON. The reader accepts two
 * generations of keys, flat booleans and nested sections, each also in array form, while the
 * writer produces the nested form alone. Two readers share these rules:
 * deserialize_notification_settings works on text and refuses repeated keys,
 * notification_settings_from_value works on a parsed value and takes the later one. Expected
 * values start from the default or from empty_read, which differ in high_gpu, so picking the wrong
 * one for a new row hides or invents a difference.
 */
#include "record/notification_settings.hpp"

#include <gtest/gtest.h>

namespace tovra::record {
namespace {

// What the reader builds when nothing is given: the default except for high_gpu.
NotificationSettings empty_read() {
  NotificationSettings s = notification_settings_default();
  // high_gpu is off when neither its flat key nor a smart_alerts section is given; the other
  // members keep their defaults.
  s.smart_alerts.high_gpu = false;
  return s;
}

TEST(NotificationSettings, Defaults) {
  const NotificationSettings d = notification_settings_default();
  EXPECT_TRUE(d.daily_summary.enabled);
  EXPECT_EQ(d.daily_summary.time, "09:15");
  const auto& a = d.smart_alerts;
  for (bool member :
       {a.enabled, a.long_uptime, a.high_ram, a.high_cpu, a.high_gpu, a.bypass_quiet_hours})
    EXPECT_TRUE(member);
  EXPECT_EQ(d.quiet_hours, quiet_hours_default());
  EXPECT_TRUE(quiet_hours_default().enabled);
  EXPECT_EQ(quiet_hours_default().start, "20:00");
  EXPECT_EQ(quiet_hours_default().end, "09:00");
}

TEST(NotificationSettings, ReadTable) {
  const struct {
    const char* text;
    NotificationSettings expected;
  } cases[] = {
      {"{}", empty_read()},
      {"[]", empty_read()},
      {"[null,null,null,null,null,null,null,null,null]", empty_read()},
      {R"({"smart_alerts":{}})",
       [] {
         // An empty section still counts as present, so its missing members take the section's own
         // defaults, and there high_gpu is on.
         auto s = empty_read();
         s.smart_alerts.high_gpu = true;
         return s;
       }()},
      // A present section wins over its flat key.
      {R"({"daily_summary":{"time":"07:30"},"daily_summary_enabled":false})",
       [] {
         // The section has no enabled member, yet the flat false is not used to fill it: enabled
         // comes out true from the section's default.
         auto s = empty_read();
         s.daily_summary.time = "07:30";
         return s;
       }()},
      {R"({"smart_alerts_enabled":false,"smart_alert_high_gpu":true})",
       [] {
         // high_gpu is given by its flat key here, so the full default is the right start, not
         // empty_read.
         auto s = notification_settings_default();
         s.smart_alerts.enabled = false;
         return s;
       }()},
      {R"({"smart_alert_long_uptime":false,"smart_alert_high_ram":false,"smart_alert_high_cpu":false,)"
       R"("smart_alerts":{"high_gpu":false}})",
       empty_read()},
      {R"({"smart_alert_long_uptime":false,"smart_alert_high_ram":false,"smart_alert_high_cpu":false})",
       [] {
         // With no section the three flat keys count. In the row above, the same keys stand beside
         // a smart_alerts section and are ignored, so all three stay true there.
         auto s = empty_read();
         s.smart_alerts.long_uptime = s.smart_alerts.high_ram = s.smart_alerts.high_cpu = false;
         return s;
       }()},
      {R"({"daily_summary":null,"daily_summary_enabled":false})",
       [] {
         // A null section counts as absent, which lets the flat key through.
         auto s = empty_read();
         s.daily_summary.enabled = false;
         return s;
       }()},
      {R"({"daily_summary_enabled":null})", empty_read()},
      {R"({"quiet_hours":{"enabled":false}})",
       [] {
         // start and end are not given and stay at 20:00 and 09:00.
         auto s = empty_read();
         s.quiet_hours.enabled = false;
         return s;
       }()},
      // Keys match exactly: a differently cased section is skipped and built from the defaults.
      {R"({"Quiet_Hours":{"enabled":false},"Daily_Summary_Enabled":false})", empty_read()},
      // Times are kept as received.
      {R"({"daily_summary":{"time":"25:99"},"quiet_hours":{"start":"noon","end":""}})",
       [] {
         // Reading does no check of the time of day, and even an empty string replaces the
         // default. Impossible times are refused by the update_notification_settings command
         // instead.
         auto s = empty_read();
         s.daily_summary.time = "25:99";
         s.quiet_hours = {true, "noon", ""};
         return s;
       }()},
      {R"({"quiet_hours":[false,"noon","soon"],"unknown":{"a":[1,null]}})",
       [] {
         // A section array is read as enabled, start, end. The unknown key is skipped together
         // with its nested value.
         auto s = empty_read();
         s.quiet_hours = {false, "noon", "soon"};
         return s;
       }()},
      // Array forms: flat keys in order, then the sections; short section arrays keep defaults.
      {R"([false,false,true,true,true,true,null,[true,false],[false]])",
       [] {
         // Six flat booleans come first, then daily_summary, smart_alerts and quiet_hours. The
         // null section leaves the first flat false in force for the daily summary; the
         // smart_alerts array overrides its flat values, so enabled is true again and long_uptime
         // is false.
         auto s = empty_read();
         s.daily_summary.enabled = false;
         s.smart_alerts = {true, false, true, true, true, true};
         s.quiet_hours.enabled = false;
         return s;
       }()},
      {R"([true,true,true,true,true,true,[false,"06:00"]])",
       [] {
         // Seven elements are enough: the two sections left off the end count as not given. All
         // six flat values are true, so high_gpu is on as in the default.
         auto s = notification_settings_default();
         s.daily_summary = {false, "06:00"};
         return s;
       }()},
  };
  for (const auto& c : cases) {
    auto s = deserialize_notification_settings(c.text);
    ASSERT_TRUE(s) << c.text << ": " << s.error();
    EXPECT_EQ(*s, c.expected) << c.text;
  }
}

TEST(NotificationSettings, ReadErrors) {
  // Null is accepted for a whole section or a flat key, but not for the settings as a whole nor
  // for a member inside a section. The texts are compared in full, so the type names in them, such
  // as struct Raw, must stay as they are.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"("on")", "invalid type: string \"on\", expected struct Raw"},
      {"null", "invalid type: null, expected struct Raw"},
      {"[null,null,null,null,null,null,null,null,null,null]",
       "invalid length 10, expected fewer elements in array"},
      // Three sections in an array stand where flat booleans belong.
      {R"([{},{},{}])", "invalid type: map, expected a boolean"},
      {R"({"daily_summary_enabled":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"daily_summary_enabled":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"daily_summary":{"enabled":null}})", "invalid type: null, expected a boolean"},
      {R"({"daily_summary":{"time":null}})", "invalid type: null, expected a string"},
      {R"({"daily_summary":{"time":930}})", "invalid type: integer `930`, expected a string"},
      {R"({"daily_summary":"09:15"})",
       "invalid type: string \"09:15\", expected struct DailySummarySettings"},
      {R"({"smart_alerts":true})",
       "invalid type: boolean `true`, expected struct SmartAlertsSettings"},
      {R"({"quiet_hours":5})", "invalid type: integer `5`, expected struct QuietHoursSettings"},
      {R"({"daily_summary":[true,"09:15",1]})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"smart_alerts":[true,true,true,true,true,true,true]})",
       "invalid length 7, expected fewer elements in array"},
      {R"({"quiet_hours":[true,"a","b",null]})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"smart_alerts":{"high_ram":0}})", "invalid type: integer `0`, expected a boolean"},
      {R"({"quiet_hours":{"end":false}})", "invalid type: boolean `false`, expected a string"},
      {R"({"smart_alerts":{},"smart_alerts":{}})", "duplicate field `smart_alerts`"},
      {R"({"quiet_hours":{"start":"a","start":"b"}})", "duplicate field `start`"},
      {"{", nullptr},  // a syntax error has the parser's own text
  };
  for (const auto& c : cases) {
    auto s = deserialize_notification_settings(c.text);
    ASSERT_FALSE(s) << c.text;
    // A null error means that only the refusal itself is checked.
    if (c.error != nullptr) {
      EXPECT_EQ(s.error(), c.error) << c.text;
    }
  }
}

TEST(NotificationSettings, ParsedValueTakesLaterOfRepeatedKeys) {
  const char* text = R"({"quiet_hours":{"start":"a","start":"b"},"daily_summary_enabled":true,)"
                     R"("daily_summary_enabled":false})";
  // The parser accepts the repeated keys, so it is left to each reader to decide about them. The
  // later value wins inside a section as well as at the top level.
  auto v = json::parse(text);
  ASSERT_TRUE(v);
  auto s = notification_settings_from_value(*v);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->quiet_hours.start, "b");
  EXPECT_FALSE(s->daily_summary.enabled);
  // The same text from the state file is refused.
  EXPECT_FALSE(deserialize_notification_settings(text));
  // Apart from repeated keys, both readers agree.
  auto w = json::parse(R"([false,null,null,null,null,true,null,{"enabled":false}])");
  ASSERT_TRUE(w);
  // Compares the two results whole, so a refusal by just one of the readers would fail too.
  EXPECT_EQ(notification_settings_from_value(*w),
            deserialize_notification_settings(
                R"([false,null,null,null,null,true,null,{"enabled":false}])"));
}

// The odd times show that the writer passes strings through unchecked, and each differs from its
// default, so a member lost on the way back would be noticed.
TEST(NotificationSettings, WritesNestedFormInBothLayouts) {
  NotificationSettings s = notification_settings_default();
  s.daily_summary.time = "word";
  s.smart_alerts.high_cpu = false;
  s.quiet_hours.end = "25:99";
  const std::string compact = json::dump_compact(notification_settings_to_json(s));
  EXPECT_EQ(
      compact,
      R"({"daily_summary":{"enabled":true,"time":"word"},"smart_alerts":{"enabled":true,)"
      R"("long_uptime":true,"high_ram":true,"high_cpu":false,"high_gpu":true,)"
      R"("bypass_quiet_hours":true},"quiet_hours":{"enabled":true,"start":"20:00","end":"25:99"}})");
  const std::string pretty = json::dump_pretty(notification_settings_to_json(s));
  // The first 38 characters are 2 for the opening line, 21 for the section line and 15 up to the
  // value: enough to pin the two-space indent and the space after the colon.
  EXPECT_EQ(pretty.substr(0, 38), "{\n  \"daily_summary\": {\n    \"enabled\": ");
  for (const std::string& text : {compact, pretty}) {
    auto back = deserialize_notification_settings(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, s);
  }
  // The defaults survive the round trip only because high_gpu is written out inside its section;
  // were the section dropped, the reader would turn it off.
  auto d = deserialize_notification_settings(
      json::dump_pretty(notification_settings_to_json(notification_settings_default())));
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, notification_settings_default());
}

}  // namespace
}  // namespace tovra::record
