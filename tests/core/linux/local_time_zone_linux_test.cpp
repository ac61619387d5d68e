#include <gtest/gtest.h>

#include <ctime>

#include "core/local_time_zone.hpp"
#include "support/temp_env.hpp"

namespace tovra::core {
namespace {

TEST(LocalTimeZone, FollowsTheZoneRulesOfTz) {
  testing::ScopedEnv env;
  env.set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  ::tzset();
  const struct {
    std::int64_t unix_seconds;
    long offset;
  } cases[] = {
      {1'774'744'200, 3600},  // 2026-03-29 00:30 UTC, before the change
      {1'774'747'800, 7200},  // 01:30 UTC, after it
      {1'792'891'800, 3600},  // 2026-10-25 02:30 UTC, back on standard time
      {0, 3600},
  };
  for (const auto& c : cases)
    EXPECT_EQ(local_utc_offset(c.unix_seconds), std::chrono::seconds(c.offset)) << c.unix_seconds;
  env.unset("TZ");
  ::tzset();
}

}  // namespace
}  // namespace tovra::core
