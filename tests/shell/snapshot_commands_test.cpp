// The snapshot commands as a page calls them: today's record written, the week read back and the
// backfill's count, each answered as JSON.
#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "shell/invoke.hpp"
#include "support/fake_tools.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

using namespace std::chrono_literals;

// 2026-03-10 12:00 at +01:00.
constexpr std::int64_t kTenthNoon = 1'773'140'400;

class SnapshotCommands : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  testing::FakeTools tools;
  testing::ScopedClock clock{std::make_shared<core::FakeClock>(kTenthNoon, 1h)};
};

TEST_F(SnapshotCommands, TheWeeklyViewsThreeCallsInTheirOrder) {
  tools.install(
      "powershell",
      {{.match = "Get-WinEvent",
        .stdout_text =
            R"([{"Time":"2026-03-08T08:00:00","EventId":6005},{"Time":"2026-03-08T20:00:00","EventId":42}])"},
       {.match = "FreePhysicalMemory",
        .stdout_text = R"({"TotalVisibleMemorySize":8388608,"FreePhysicalMemory":4194304})"},
       {.match = "TodayHours", .stdout_text = R"({"TodayHours":3.25})"},
       {.match = "HasWindow", .stdout_text = "[]"}});

  const auto backfill = testing::call_command("backfill_weekly_uptime");
  ASSERT_TRUE(backfill && backfill->ok) << (backfill ? backfill->text : "no answer");
  EXPECT_EQ(backfill->text, "1");

  for (const char* command : {"save_daily_snapshot", "save_snapshot_on_exit"}) {
    const auto saved = testing::call_command(command);
    ASSERT_TRUE(saved && saved->ok) << command << ": " << (saved ? saved->text : "no answer");
    EXPECT_EQ(saved->text, "\"Snapshot saved for 2026-03-10\"") << command;
  }

  const auto week = testing::call_command("get_weekly_snapshots");
  ASSERT_TRUE(week && week->ok) << (week ? week->text : "no answer");
  EXPECT_EQ(
      week->text,
      R"([{"date":"2026-03-08","uptime_hours":12.0,"total_memory_gb":0.0,"used_memory_gb":0.0,)"
      R"("top_apps":[],"top_background":[],"total_co2_grams":138.96,)"
      R"("snapshot_time":"2026-03-08T00:00:00+00:00"},)"
      R"({"date":"2026-03-10","uptime_hours":3.25,"total_memory_gb":8.0,"used_memory_gb":4.0,)"
      R"("top_apps":[],"top_background":[],"total_co2_grams":0.0,)"
      R"("snapshot_time":"2026-03-10T12:00:00+01:00"}])");
}

TEST_F(SnapshotCommands, FailuresRejectTheCallWithTheirText) {
  const struct {
    const char* command;
    const char* prefix;
  } cases[] = {
      {"save_daily_snapshot", "Failed to get memory info: "},
      {"save_snapshot_on_exit", "Failed to get memory info: "},
      {"backfill_weekly_uptime", "Failed to query event log: "},
  };
  for (const auto& c : cases) {
    const auto answer = testing::call_command(c.command);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_FALSE(answer->ok) << c.command;
    EXPECT_TRUE(answer->text.starts_with(c.prefix)) << c.command << ": " << answer->text;
  }
  testing::write_file(dir / "file", "x");
  folders.move_config_home(dir / "file");
  const auto week = testing::call_command("get_weekly_snapshots");
  ASSERT_TRUE(week);
  EXPECT_FALSE(week->ok);
  EXPECT_TRUE(week->text.starts_with("Failed to create snapshots directory: ")) << week->text;
}

}  // namespace
}  // namespace tovra::shell
