/*
 * Checks the pruning of six per-day maps and their reading and writing as JSON. Pruning counts
 * back 30 calendar days from a given date, or from the process clock's local date when none is
 * passed, and drops older keys and keys that are not dates. The JSON reader accepts keys that are
 * not dates, so those disappear in pruning and not in reading.
 */
#include "record/daily_metrics.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include "core/clock.hpp"
#include "support/temp_env.hpp"

namespace tovra::record {
namespace {

using std::chrono::year_month_day;

// Pass only texts that parse_date accepts, as the result is dereferenced at once.
year_month_day ymd(const char* text) {
  return *core::parse_date(text);
}

// Puts each date into all six maps, so a map that pruning skipped would make the comparison fail.
DailyMetrics with_dates(std::initializer_list<const char*> dates) {
  DailyMetrics m;
  for (const char* d : dates) {
    m.throttling_minutes[d] = 1;
    m.uptime_hours[d] = 1;
    m.gpu_joules[d] = 1;
    m.cpu_joules[d] = 1;
    m.network_download_mb[d] = 1;
    m.network_upload_mb[d] = 1;
  }
  return m;
}

TEST(PruneDailyMetrics, CutoffAcrossMonthYearAndLeapDay) {
  const struct {
    const char* today;
    const char* kept_oldest;
    const char* dropped;
  } cases[] = {
      {"2026-12-14", "2026-11-14", "2026-11-13"},
      {"2027-01-10", "2026-12-11", "2026-12-10"},  // across the year
      {"2024-03-30", "2024-02-29", "2024-02-28"},  // leap day
      {"2026-03-31", "2026-03-01", "2026-02-28"},
      {"2026-04-10", "2026-03-11", "2026-03-10"},  // across a spring DST change
      {"2026-11-10", "2026-10-11", "2026-10-10"},  // across an autumn DST change
  };
  for (const auto& c : cases) {
    // The 30th day back is kept and the 31st dropped: 30 days before 2024-03-30 is 2024-02-29. The
    // date in 2099 shows that future keys stay.
    DailyMetrics m = with_dates({c.kept_oldest, c.dropped, c.today, "2099-01-05"});
    prune_daily_metrics(m, ymd(c.today));
    EXPECT_EQ(m, with_dates({c.kept_oldest, c.today, "2099-01-05"})) << c.today;
  }
}

TEST(PruneDailyMetrics, DropsKeysThatAreNotDates) {
  // Compared as text, "word" and "2026-12-14x" sort after the cutoff 2026-11-14, so comparing
  // strings alone would keep them; the keys have to be parsed.
  DailyMetrics m = with_dates({"2026-12-14", "word", "", "2026-12-14x", "2026-1-05", "2026-02-30"});
  prune_daily_metrics(m, ymd("2026-12-14"));
  EXPECT_EQ(m, with_dates({"2026-12-14"}));
}

TEST(PruneDailyMetrics, EmptyStaysEmpty) {
  DailyMetrics m;
  prune_daily_metrics(m, ymd("2026-12-14"));
  EXPECT_EQ(m, DailyMetrics{});
}

TEST(PruneDailyMetrics, UsesTheLocalDateOfTheProcessClockInADstZone) {
  // Local midnight just after the spring change: UTC is still on the previous day.
  if (!testing::local_zone_follows_tz())
    GTEST_SKIP() << "this system's processes take their zone from its setting, not from TZ";
  testing::ScopedEnv env;
  // Central European time is UTC+1, with summer time from the last Sunday of March, the 29th in
  // 2026. The tzset call makes the C library take up the changed variable.
  env.set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  ::tzset();
  struct Local final : core::Clock {
    std::chrono::system_clock::time_point now_utc() const override {
      // This is 2026-03-31 22:30 UTC, or 00:30 on 1 April in summer time. With the winter offset
      // it would still be 23:30 on 31 March.
      return std::chrono::system_clock::time_point(std::chrono::seconds(1'774'996'200));
    }
    core::LocalDateTime local_now() const override { return core::local_from_unix(1'774'996'200); }
    std::chrono::steady_clock::time_point monotonic() const override { return {}; }
  };
  auto previous = core::set_clock(std::make_shared<Local>());
  // 30 days before 1 April is 2 March, so 2026-03-01 goes. Counted from the UTC date the cutoff
  // would be 1 March, and both would stay.
  DailyMetrics m = with_dates({"2026-03-02", "2026-03-01"});  // today is 2026-04-01 local
  prune_daily_metrics(m);
  core::set_clock(previous);
  EXPECT_EQ(m, with_dates({"2026-03-02"}));
}

TEST(DailyMetricsJson, ReadTable) {
  // Throttling minutes are whole numbers up to 4294967295, the largest unsigned 32-bit value; one
  // more, a fraction or a negative number is refused. An array may have fewer than six elements
  // but not seven.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"{}", true},
      {R"({"cpu_joules":{"2026-12-14":5}})", true},
      {"[]", true},
      {"[{},{},{},{},{},{}]", true},
      {"[{},{},{},{},{},{},{}]", false},
      {R"({"throttling_minutes":{"d":1.5}})", false},
      {R"({"throttling_minutes":{"d":4294967296}})", false},
      {R"({"throttling_minutes":{"d":-1}})", false},
      {R"({"throttling_minutes":{"d":4294967295}})", true},
      {R"({"uptime_hours":null})", false},
      {R"({"uptime_hours":{"d":"1"}})", false},
      {R"({"cpu_joules":{},"cpu_joules":{}})", false},
      {"\"x\"", false},
  };
  for (const auto& c : cases) {
    // Each text is valid JSON, so a refusal comes from the metrics reader and not from the parser.
    auto v = json::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(daily_metrics_from_json(*v).has_value(), c.ok) << c.text;
  }
}

TEST(DailyMetricsJson, IntegersConvertAndLaterDateWins) {
  auto v = json::parse(
      R"({"uptime_hours":{"2026-12-14":1,"2026-12-14":2.5},"cpu_joules":{"any key":3},"x":0})");
  // A date repeated inside one map is accepted and the later 2.5 counts, whereas a repeated map is
  // refused in the table above.
  auto m = daily_metrics_from_json(*v);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->uptime_hours.at("2026-12-14"), 2.5);
  EXPECT_EQ(m->cpu_joules.at("any key"), 3.0);
  EXPECT_TRUE(m->gpu_joules.empty());
}

TEST(DailyMetricsJson, WritesAllSixMapsWithFloatsKeepingPoint) {
  DailyMetrics m;
  m.throttling_minutes["2026-12-14"] = 3;
  // Zero keeps its point in the text, while the throttling minutes are integers and are written
  // without one. Maps left empty are still written, as {}.
  m.cpu_joules["2026-12-14"] = 0.0;
  m.gpu_joules["2026-12-14"] = 12.5;
  const std::string text = json::dump_compact(daily_metrics_to_json(m));
  EXPECT_EQ(
      text,
      R"({"throttling_minutes":{"2026-12-14":3},"uptime_hours":{},"gpu_joules":{"2026-12-14":12.5},)"
      R"("cpu_joules":{"2026-12-14":0.0},"network_download_mb":{},"network_upload_mb":{}})");
  auto back = daily_metrics_from_json(*json::parse(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
}

}  // namespace
}  // namespace tovra::record
