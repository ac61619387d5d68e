#include "platform/local_time_zone.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/utf8_path.hpp"
#include "support/temp_env.hpp"

namespace tovra::platform {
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

// Paths here are bytes: text that is not UTF-8 still names the same file, unchanged both ways.
TEST(Utf8Path, KeepsBytesThatAreNotUtf8) {
  const std::string text = "/tmp/caf\xe9/\xff\xfe.txt";
  EXPECT_EQ(path_from_utf8(text).native(), text);
  EXPECT_EQ(utf8_from_path(std::filesystem::path(text)), text);
}

}  // namespace
}  // namespace tovra::platform
