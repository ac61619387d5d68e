#include "core/clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/temp_env.hpp"

namespace tovra::core {
namespace {

TEST(Dates, ParseExactFormOnly) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"2026-12-14", true}, {"2024-02-29", true},   {"2026-02-29", false},
               {"2026-1-05", false}, {"2026-12-14x", false}, {"", false},
               {"word", false},      {"2026-13-01", false},  {"0000-01-01", true}};
  for (const auto& c : cases) EXPECT_EQ(parse_date(c.text).has_value(), c.ok) << c.text;
  EXPECT_EQ(format_date(*parse_date("2026-03-09")), "2026-03-09");
}

TEST(FakeClockTest, LocalTimeFollowsOffsetAndAdvance) {
  FakeClock clock(1'797'292'740, std::chrono::hours(-5));  // 2026-12-14 23:59 UTC
  EXPECT_EQ(clock.local_date(), "2026-12-14");
  EXPECT_EQ(clock.local_minute_of_day(), 18u * 60 + 59);
  clock.set_utc_offset(std::chrono::hours(1));
  EXPECT_EQ(clock.local_date(), "2026-12-15");
  const auto before = clock.monotonic();
  FakeSleeper sleeper(clock);
  sleeper.sleep_for(std::chrono::seconds(5));
  EXPECT_EQ(clock.monotonic() - before, std::chrono::seconds(5));
  EXPECT_EQ(clock.unix_seconds(), 1'797'292'745);
}

TEST(LocalFromUnix, FollowsTheZoneAcrossDaylightSaving) {
  testing::ScopedEnv env;
  env.set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  ::tzset();
  // 2026-03-29 00:30 UTC is 01:30 CET; 01:30 UTC is 03:30 CEST.
  EXPECT_EQ(local_from_unix(1'774'744'200).hour, 1u);
  EXPECT_EQ(local_from_unix(1'774'747'800).hour, 3u);
}

TEST(ProcessClock, CanBeReplacedAndRestored) {
  auto fake = std::make_shared<FakeClock>(86400 * 365);
  set_clock(fake);
  EXPECT_EQ(clock().unix_seconds(), 86400 * 365);
  set_clock(nullptr);
  EXPECT_GT(clock().unix_seconds(), 1'700'000'000);
}

}  // namespace
}  // namespace tovra::core
