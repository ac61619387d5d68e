#include "device/weekly_snapshots.hpp"

#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::device {
namespace {

using namespace std::chrono_literals;

// 2026-03-02 00:30 at +01:00 (23:30 UTC the day before): the week reaches back over the end of
// February.
constexpr std::int64_t kMarchSecond = 1'772'407'800;

DailySnapshot day_of(const std::string& date) {
  DailySnapshot day;
  day.date = date;
  day.uptime_hours = 5.5;
  day.snapshot_time = date + "T12:00:00+01:00";
  return day;
}

class WeeklySnapshots : public ::testing::Test {
 protected:
  std::filesystem::path folder() const {
    return folders.config_home() / "tovra_data" / "daily_snapshots";
  }
  void put(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(folder());
    testing::write_file(folder() / name, text);
  }
  void put_day(const std::string& name, const std::string& date) {
    put(name, daily_snapshot_pretty(day_of(date)));
  }
  std::vector<std::string> dates() {
    const auto week = read_weekly_snapshots();
    EXPECT_TRUE(week) << week.error();
    std::vector<std::string> out;
    if (week)
      for (const auto& day : *week) out.push_back(day.date);
    return out;
  }

  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  testing::ScopedClock clock{std::make_shared<core::FakeClock>(kMarchSecond, 1h)};
};

TEST_F(WeeklySnapshots, TodayAndTheSixDaysBeforeAcrossAMonthEndOldestFirst) {
  for (const char* date : {"2026-03-02", "2026-02-28", "2026-02-24", "2026-03-01", "2026-02-23",
                           "2026-03-03", "2026-02-26"})
    put_day(std::string(date) + ".json", date);
  EXPECT_EQ(dates(), (std::vector<std::string>{"2026-02-24", "2026-02-26", "2026-02-28",
                                               "2026-03-01", "2026-03-02"}));
}

TEST_F(WeeklySnapshots, MissingFolderIsMadeAndGivesAnEmptyWeek) {
  EXPECT_TRUE(dates().empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder()));
  EXPECT_EQ(json::dump_compact(weekly_snapshots_to_json({})), "[]");
}

TEST_F(WeeklySnapshots, OnlyFilesNamedForADateWithALowerCaseJsonExtensionCount) {
  put_day("2026-03-01.json", "2026-03-01");
  put_day("2026-02-28.JSON", "2026-02-28");
  put_day("2026-02-28.txt", "2026-02-28");
  put_day("2026-02-27 (copy).json", "2026-02-27");
  put_day("2026-02-30.json", "2026-02-30");
  put_day("2026-2-27.json", "2026-02-27");
  put_day("2026-02-27.json.tmp-1-0", "2026-02-27");
  put("2026-02-26.json", "{}");
  put("2026-02-25.json", "{\"date\":");
  EXPECT_EQ(dates(), std::vector<std::string>{"2026-03-01"});
}

TEST_F(WeeklySnapshots, RecordsArePlacedByTheDateTheyCarry) {
  put_day("2026-03-02.json", "2026-02-20");
  put_day("2026-02-27.json", "2026-02-20");
  put_day("2026-03-01.json", "2026-03-01");
  EXPECT_EQ(dates(), (std::vector<std::string>{"2026-02-20", "2026-02-20", "2026-03-01"}));
  const auto week = read_weekly_snapshots();
  ASSERT_TRUE(week);
  EXPECT_EQ(json::dump_compact(weekly_snapshots_to_json({week->back()})),
            R"([{"date":"2026-03-01","uptime_hours":5.5,"total_memory_gb":0.0,)"
            R"("used_memory_gb":0.0,"top_apps":[],"top_background":[],"total_co2_grams":0.0,)"
            R"("snapshot_time":"2026-03-01T12:00:00+01:00"}])");
}

TEST_F(WeeklySnapshots, AFileOfTheWeekThatIsNotTextFailsTheCall) {
  put_day("2026-03-01.json", "2026-03-01");
  put("2026-02-28.json", "{\"date\":\"\xff\xfe\"}");
  const auto week = read_weekly_snapshots();
  ASSERT_FALSE(week);
  EXPECT_TRUE(week.error().starts_with("Failed to read 2026-02-28: ")) << week.error();
  // Outside the week the same file is only skipped.
  std::filesystem::rename(folder() / "2026-02-28.json", folder() / "2026-02-20.json");
  EXPECT_EQ(dates(), std::vector<std::string>{"2026-03-01"});
}

TEST_F(WeeklySnapshots, TheWeekFollowsTheLocalDateNotTheUtcOne) {
  // At 23:30 UTC on 1 March, local time at +01:00 is already 2 March.
  put_day("2026-03-02.json", "2026-03-02");
  put_day("2026-02-23.json", "2026-02-23");
  EXPECT_EQ(dates(), std::vector<std::string>{"2026-03-02"});
  testing::ScopedClock utc(std::make_shared<core::FakeClock>(kMarchSecond, 0s));
  EXPECT_EQ(dates(), std::vector<std::string>{"2026-02-23"});
}

}  // namespace
}  // namespace tovra::device
