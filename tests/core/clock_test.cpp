/*
 * Covers date parsing, clocks and RFC 3339 text, mostly with fixed instants whose local form is
 * known. One table of zone conversions runs against both FakeClock and SystemClock, so the fake
 * cannot drift from the real one around daylight saving. The tests that depend on the TZ variable
 * are skipped where the system ignores it. Replacing the process-wide clock affects whatever runs
 * later in the process, so that test puts the real one back.
 */
#include "core/clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/temp_env.hpp"

namespace tovra::core {
namespace {

// Only the full ten-character form passes, and the day must exist: 2024 is a leap year and 2026 is
// not. Year 0000 is accepted.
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
  // At -5 hours this is 18:59 on the same day, and at +1 hour it is 00:59 on the next, so the date
  // has to follow the offset and not just the hour.
  FakeClock clock(1'797'292'740, std::chrono::hours(-5));  // 2026-12-14 23:59 UTC
  EXPECT_EQ(clock.local_date(), "2026-12-14");
  EXPECT_EQ(clock.local_minute_of_day(), 18u * 60 + 59);
  clock.set_utc_offset(std::chrono::hours(1));
  EXPECT_EQ(clock.local_date(), "2026-12-15");
  const auto before = clock.monotonic();
  FakeSleeper sleeper(clock);
  sleeper.sleep_for(std::chrono::seconds(5));
  EXPECT_EQ(clock.monotonic() - before, std::chrono::seconds(5));
  // Sleeping moved wall time by the same 5 seconds as the monotonic time, and changing the offset
  // did not move the instant at all.
  EXPECT_EQ(clock.unix_seconds(), 1'797'292'745);
}

TEST(LocalFromUnix, FollowsTheZoneAcrossDaylightSaving) {
  if (!testing::local_zone_follows_tz())
    GTEST_SKIP() << "this system's processes take their zone from its setting, not from TZ";
  testing::ScopedEnv env;
  // POSIX counts offsets westward, so CET-1 means one hour ahead of UTC. Summer time runs from the
  // last Sunday in March to the last Sunday in October, and tzset makes the C library read the new
  // value.
  env.set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  ::tzset();
  // 2026-03-29 00:30 UTC is 01:30 CET; 01:30 UTC is 03:30 CEST.
  EXPECT_EQ(local_from_unix(1'774'744'200).hour, 1u);
  EXPECT_EQ(local_from_unix(1'774'747'800).hour, 3u);
}

// A zone at +01:00 that moves to +02:00 at 2026-03-29 01:00 UTC and back at 2026-10-25 01:00 UTC.
void check_zone_conversions(const Clock& clock) {
  using std::chrono::sys_seconds;
  // 02:30 on the March day does not exist; read at +01:00 it is 01:30 UTC, the same instant as
  // 03:30 summer time. On the October day 02:30 happens twice and the +02:00 reading, 00:30 UTC,
  // is taken. The last two rows are therefore 7200 seconds apart although their wall times differ
  // by one hour.
  const struct {
    LocalDateTime local;
    std::int64_t unix_seconds;
  } cases[] = {
      {{2026, 3, 29, 1, 30, 0}, 1'774'744'200},   // before the change
      {{2026, 3, 29, 3, 30, 0}, 1'774'747'800},   // after it
      {{2026, 3, 29, 2, 30, 0}, 1'774'747'800},   // skipped: read with the earlier offset
      {{2026, 10, 25, 2, 30, 0}, 1'792'888'200},  // twice: the earlier instant
      {{2026, 10, 25, 3, 30, 0}, 1'792'895'400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clock.utc_from_local(c.local).time_since_epoch().count(), c.unix_seconds)
        << c.local.date_text() << " " << c.local.hour << ":" << c.local.minute;
  }
  EXPECT_EQ(clock.local_at(sys_seconds(std::chrono::seconds(1'774'747'800))),
            (LocalDateTime{2026, 3, 29, 3, 30, 0}));
  EXPECT_EQ(clock.utc_offset_at(sys_seconds(std::chrono::seconds(1'774'747'800))),
            std::chrono::hours(2));
  EXPECT_EQ(clock.utc_offset_at(sys_seconds(std::chrono::seconds(1'792'895'400))),
            std::chrono::hours(1));
}

TEST(ClockZone, FakeClockOffsetChangesConvertBothWays) {
  FakeClock clock(1'774'747'800, std::chrono::hours(1));
  // The October change is added before the March one on purpose: changes must work in any order of
  // adding. The constructor's offset holds until the first of them.
  clock.add_offset_change(1'792'890'000, std::chrono::hours(1));
  clock.add_offset_change(1'774'746'000, std::chrono::hours(2));
  check_zone_conversions(clock);
  EXPECT_EQ(clock.local_now(), (LocalDateTime{2026, 3, 29, 3, 30, 0}));
}

TEST(ClockZone, SystemClockFollowsTheProcessZone) {
  if (!testing::local_zone_follows_tz())
    GTEST_SKIP() << "this system's processes take their zone from its setting, not from TZ";
  testing::ScopedEnv env;
  env.set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  ::tzset();
  check_zone_conversions(SystemClock());
}

TEST(ProcessClock, CanBeReplacedAndRestored) {
  auto fake = std::make_shared<FakeClock>(86400 * 365);
  set_clock(fake);
  EXPECT_EQ(clock().unix_seconds(), 86400 * 365);
  // A null pointer brings the system clock back. The bound below lies in November 2023, far beyond
  // the fake's one year after 1970.
  set_clock(nullptr);
  EXPECT_GT(clock().unix_seconds(), 1'700'000'000);
}

TEST(Rfc3339, WritesTheFewestFractionDigitsAndANumericOffset) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  using std::chrono::system_clock;
  // system_clock may tick more coarsely than nanoseconds, and chrono does not convert to a coarser
  // unit without an explicit cast.
  const auto at = [](std::int64_t unix_seconds, std::int64_t nanos) {
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        seconds(unix_seconds) + nanoseconds(nanos)));
  };
  // Fractions come in groups of three digits, so 120,000 ns needs six and 1 ns needs nine. A
  // negative offset puts its sign on hours and minutes together. The last row is 0.75 seconds
  // before 1970: the seconds round down to 23:59:59 and the fraction stays positive.
  const struct {
    system_clock::time_point at;
    seconds offset;
    const char* text;
  } cases[] = {
      {at(1'781'784'000, 0), seconds(0), "2026-06-18T12:00:00+00:00"},
      {at(1'781'784'000, 500'000'000), seconds(0), "2026-06-18T12:00:00.500+00:00"},
      {at(1'781'784'000, 120'000), seconds(0), "2026-06-18T12:00:00.000120+00:00"},
      {at(1'781'784'000, 1), seconds(0), "2026-06-18T12:00:00.000000001+00:00"},
      {at(1'781'784'000, 0), hours(2), "2026-06-18T14:00:00+02:00"},
      {at(1'781'784'000, 0), -(hours(9) + minutes(30)), "2026-06-18T02:30:00-09:30"},
      {at(-1, 250'000'000), seconds(0), "1969-12-31T23:59:59.250+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(rfc3339(c.at, c.offset), c.text);
}

TEST(Rfc3339, ReadsTheInstantWithItsOffset) {
  using namespace std::chrono;
  const struct {
    const char* text;
    // No value means the text must be refused. Accepted rows subtract their offset: 11:30 at
    // +01:30 and 05:00 at -05:00 are both 10:00 UTC. Digits beyond the ninth do not count.
    std::optional<long long> unix_nanos;
  } cases[] = {
      {"2026-12-14T10:00:00+00:00", 1'797'242'400'000'000'000},
      {"2026-12-14T10:00:00Z", 1'797'242'400'000'000'000},
      {"2026-12-14t10:00:00z", 1'797'242'400'000'000'000},
      {"2026-12-14T11:30:00+01:30", 1'797'242'400'000'000'000},
      {"2026-12-14T05:00:00-05:00", 1'797'242'400'000'000'000},
      {"2026-12-14T10:00:00.5Z", 1'797'242'400'500'000'000},
      {"2026-12-14T10:00:00.123456789123Z", 1'797'242'400'123'456'789},
      {"2026-12-14T10:00:00", std::nullopt},  // no offset
      {"2026-12-14T10:00Z", std::nullopt},
      {"2026-12-14T24:00:00Z", std::nullopt},
      {"2026-02-30T10:00:00Z", std::nullopt},
      {"2026-12-14T10:00:00.Z", std::nullopt},
      {"2026-12-14T10:00:00+0100", std::nullopt},
      {"2026-12-14T10:00:00Z ", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = parse_rfc3339(c.text);
    ASSERT_EQ(read.has_value(), c.unix_nanos.has_value()) << c.text;
    if (read) {
      EXPECT_EQ(duration_cast<nanoseconds>(read->time_since_epoch()).count(), *c.unix_nanos)
          << c.text;
    }
  }
  // What the scan writes reads back to the same instant.
  const system_clock::time_point at{nanoseconds(1'797'242'400'250'000'000)};
  // The text reads 12:00:00.250+02:00, so the two sides match only if the offset is taken off
  // again and the fraction survives.
  EXPECT_EQ(parse_rfc3339(rfc3339(at, hours(2))), at);
}

}  // namespace
}  // namespace tovra::core
