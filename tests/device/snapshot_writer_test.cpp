#include "device/snapshot_writer.hpp"

#include <gtest/gtest.h>

#include "support/fake_tools.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::device {
namespace {

using namespace std::chrono_literals;

// 2026-03-29 01:00 UTC: a zone at +01:00 moves to +02:00 (clocks go forward).
constexpr std::int64_t kSpringForward = 1'774'746'000;

std::shared_ptr<core::FakeClock> zone_clock(std::int64_t unix_seconds) {
  auto clock = std::make_shared<core::FakeClock>(unix_seconds, 1h);
  clock->add_offset_change(kSpringForward, 2h);
  return clock;
}

std::string process(const std::string& name, double memory, bool window,
                    const std::string& product = "", double cpu = 0) {
  return R"({"Name":")" + name + R"(","Id":1,"MemoryMB":)" + std::to_string(memory) +
         R"(,"CpuSeconds":)" + std::to_string(cpu) + R"(,"HasWindow":)" +
         (window ? "true" : "false") + R"(,"ProductName":")" + product + R"("})";
}

std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const auto& item : items) out += (out.size() > 1 ? "," : "") + item;
  return out + "]";
}

TEST(DailyFigures, MemoryHoursAndTotalsFollowTheQueries) {
  const auto clock = zone_clock(kSpringForward + 6 * 3600);
  const struct {
    const char* name;
    SnapshotQueries answers;
    double uptime, total_gb, used_gb;
  } cases[] = {
      {"example memory",
       {R"({"TotalVisibleMemorySize":16658784,"FreePhysicalMemory":4512345})",
        R"({"TodayHours":9.5})", ""},
       9.5,
       15.89,
       11.58},
      {"hours above a day", {"", R"({"TodayHours":30})", ""}, 24.0, 0, 0},
      {"hours not a number", {"", R"({"TodayHours":"9"})", ""}, 0, 0, 0},
      {"hours below zero", {"", R"({"TodayHours":-2.5})", ""}, 0, 0, 0},
      {"memory not JSON", {"WARNING: profile", R"({"TodayHours":1.5})", ""}, 1.5, 0, 0},
      {"memory missing", {"{}", "", ""}, 0, 0, 0},
      {"free above total",
       {R"({"TotalVisibleMemorySize":1048576,"FreePhysicalMemory":2097152})", "", ""},
       0,
       1.0,
       0},
  };
  for (const auto& c : cases) {
    const auto day = build_daily_snapshot(c.answers, *clock);
    EXPECT_EQ(day.uptime_hours, c.uptime) << c.name;
    EXPECT_EQ(day.total_memory_gb, c.total_gb) << c.name;
    EXPECT_EQ(day.used_memory_gb, c.used_gb) << c.name;
    EXPECT_TRUE(day.top_apps.empty() && day.top_background.empty()) << c.name;
  }
}

TEST(DailyFigures, GroupsByNameSeparatelyForWindowsAndBackground) {
  const auto clock = zone_clock(kSpringForward);
  SnapshotQueries answers;
  answers.processes = list({
      process("chrome", 300.0, true, "", 10.25),
      process("chrome", 200.0, true, "Web Browser", 5.0),
      process("chrome", 100.0, true, "Other Name"),
      process("chrome", 40.0, false),
      process("chrome", 60.0, false),
      R"({"Id":7,"MemoryMB":10.0,"HasWindow":"yes"})",
  });
  const auto day = build_daily_snapshot(answers, *clock);
  ASSERT_EQ(day.top_apps.size(), 1u);
  EXPECT_EQ(day.top_apps[0], (AppSnapshot{"chrome", "Web Browser", 600.0, 15.3, 10800.0, 3}));
  ASSERT_EQ(day.top_background.size(), 2u);
  EXPECT_EQ(day.top_background[0], (AppSnapshot{"chrome", "", 100.0, 0.0, 1800.0, 2}));
  EXPECT_EQ(day.top_background[1], (AppSnapshot{"", "", 10.0, 0.0, 180.0, 1}));
  EXPECT_EQ(day.total_co2_grams, 12.78);  // 710 MB x 18 mg
}

TEST(DailyFigures, KeepsTheTenLargestGroupsAndCountsEveryProcessInTheTotal) {
  const auto clock = zone_clock(kSpringForward);
  std::vector<std::string> processes;
  for (int i = 1; i <= 25; ++i)
    processes.push_back(process("app" + std::to_string(i), 20.0 * i, true));
  SnapshotQueries windows{"", "", list(processes)};
  const auto day = build_daily_snapshot(windows, *clock);
  ASSERT_EQ(day.top_apps.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i)
    EXPECT_EQ(day.top_apps[i].name, "app" + std::to_string(25 - i));

  processes.clear();
  for (int i = 0; i < 30; ++i) processes.push_back(process("bg" + std::to_string(i), 100.0, false));
  const auto thirty = build_daily_snapshot({"", "", list(processes)}, *clock);
  EXPECT_EQ(thirty.top_background.size(), 10u);
  EXPECT_EQ(thirty.total_co2_grams, 54.0);
}

TEST(DailyFigures, ALoneProcessObjectIsAListOfOne) {
  const auto clock = zone_clock(kSpringForward);
  const auto day = build_daily_snapshot({"", "", process("Teams", 250.0, true, "Chat")}, *clock);
  ASSERT_EQ(day.top_apps.size(), 1u);
  EXPECT_EQ(day.top_apps[0], (AppSnapshot{"Teams", "Chat", 250.0, 0.0, 4500.0, 1}));
  EXPECT_EQ(day.total_co2_grams, 4.5);
  for (const char* nothing : {"", "null", "42", "not json"})
    EXPECT_TRUE(build_daily_snapshot({"", "", nothing}, *clock).top_background.empty()) << nothing;
}

TEST(DailyFigures, DateAndTimeComeFromTheClockInItsZone) {
  const struct {
    std::chrono::system_clock::time_point at;
    std::chrono::seconds base_offset;
    const char* date;
    const char* time;
  } cases[] = {
      // 23:30 UTC is already the next day at +01:00.
      {std::chrono::system_clock::time_point(std::chrono::seconds(kSpringForward - 5400)), 1h,
       "2026-03-29", "2026-03-29T00:30:00+01:00"},
      // After the change the offset is +02:00; fractions keep 3, 6 or 9 digits.
      {std::chrono::system_clock::time_point(std::chrono::seconds(kSpringForward + 23400) + 500ms),
       1h, "2026-03-29", "2026-03-29T09:30:00.500+02:00"},
      {std::chrono::system_clock::time_point(std::chrono::seconds(kSpringForward) + 1234us), 1h,
       "2026-03-29", "2026-03-29T03:00:00.001234+02:00"},
      {std::chrono::system_clock::time_point(std::chrono::seconds(kSpringForward) + 7ns), 1h,
       "2026-03-29", "2026-03-29T03:00:00.000000007+02:00"},
  };
  for (const auto& c : cases) {
    core::FakeClock clock(0, c.base_offset);
    clock.add_offset_change(kSpringForward, 2h);
    clock.advance(c.at.time_since_epoch());
    const auto day = build_daily_snapshot({}, clock);
    EXPECT_EQ(day.date, c.date);
    EXPECT_EQ(day.snapshot_time, c.time);
  }
  core::FakeClock west(kSpringForward, -std::chrono::seconds(5 * 3600 + 30 * 60));
  EXPECT_EQ(build_daily_snapshot({}, west).snapshot_time, "2026-03-28T19:30:00-05:30");
}

class WriteDailySnapshot : public ::testing::Test {
 protected:
  std::filesystem::path today_file() const {
    return folders.config_home() / "tovra_data" / "daily_snapshots" / "2026-03-29.json";
  }

  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  testing::FakeTools tools;
  testing::ScopedClock clock{zone_clock(kSpringForward + 7 * 3600)};
};

TEST_F(WriteDailySnapshot, RunsTheThreeQueriesWithoutProfileAndWritesTodaysFile) {
  tools.install(
      "powershell",
      {{.match = "FreePhysicalMemory",
        .stdout_text = R"({"TotalVisibleMemorySize":16658784,"FreePhysicalMemory":4512345})",
        .exit_code = 1},
       {.match = "TodayHours", .stdout_text = "\r\n{\"TodayHours\":9.5}\r\n"},
       {.match = "HasWindow",
        .stdout_text = list({process("code", 300.0, true)}),
        .stderr_text = "warnings are ignored"}});
  const auto saved = write_daily_snapshot();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, "Snapshot saved for 2026-03-29");

  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& call : calls) {
    ASSERT_EQ(call.args.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(call.args.begin(), call.args.begin() + 3),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command"}));
  }
  const auto day = daily_snapshot_from_text(testing::read_file(today_file()));
  ASSERT_TRUE(day) << day.error();
  EXPECT_EQ(day->uptime_hours, 9.5);
  EXPECT_EQ(day->total_memory_gb, 15.89);
  EXPECT_EQ(day->used_memory_gb, 11.58);
  ASSERT_EQ(day->top_apps.size(), 1u);
  EXPECT_EQ(day->top_apps[0].co2_mg_per_day, 5400.0);
  EXPECT_EQ(day->snapshot_time, "2026-03-29T10:00:00+02:00");
}

TEST_F(WriteDailySnapshot, AQueryThatCannotRunFailsWithItsPrefixAndWritesNothing) {
  const auto missing = write_daily_snapshot();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Failed to get memory info: ")) << missing.error();
  EXPECT_GT(missing.error().size(), std::string("Failed to get memory info: ").size());
  EXPECT_FALSE(std::filesystem::exists(today_file()));

  // A query ended at the time limit is a failure too; the earlier ones ran.
  tools.install("powershell",
                {{.match = "FreePhysicalMemory",
                  .stdout_text = R"({"TotalVisibleMemorySize":100,"FreePhysicalMemory":50})"},
                 {.match = "TodayHours", .stdout_text = R"({"TodayHours":1.5})"},
                 {.match = "HasWindow", .sleep_seconds = 30}});
  const auto slow = [] {
    // Long enough for the two quick queries on a busy machine.
    testing::ScopedChildTimeLimit limit(5s);
    return write_daily_snapshot();
  }();
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().starts_with("Failed to get processes: ")) << slow.error();
  EXPECT_FALSE(std::filesystem::exists(today_file()));
}

TEST_F(WriteDailySnapshot, AnEmptyOrUnreadableAnswerFailsAndWritesNothing) {
  const std::string memory = R"({"TotalVisibleMemorySize":16658784,"FreePhysicalMemory":4512345})";
  const std::string hours = R"({"TodayHours":9.5})";
  const std::string processes = list({process("code", 300.0, true)});
  const struct {
    std::string memory, hours, processes, error;
  } cases[] = {
      {"", hours, processes, "Failed to get memory info: PowerShell printed nothing"},
      {" \r\n", hours, processes, "Failed to get memory info: PowerShell printed nothing"},
      {R"({"TotalVisibleMemorySize":null,"FreePhysicalMemory":5})", hours, processes,
       "Failed to get memory info: PowerShell printed no readable answer"},
      {"Hello from a profile\r\n" + memory, hours, processes,
       "Failed to get memory info: PowerShell printed no readable answer"},
      {memory, "", processes, "Failed to get uptime: PowerShell printed nothing"},
      {memory, "[]", processes, "Failed to get uptime: PowerShell printed no readable answer"},
      {memory, hours, "", "Failed to get processes: PowerShell printed nothing"},
      {memory, hours, "null", "Failed to get processes: PowerShell printed no readable answer"},
  };
  for (const auto& c : cases) {
    tools.install("powershell", {{.match = "FreePhysicalMemory", .stdout_text = c.memory},
                                 {.match = "TodayHours", .stdout_text = c.hours},
                                 {.match = "HasWindow", .stdout_text = c.processes}});
    const auto saved = write_daily_snapshot();
    ASSERT_FALSE(saved) << c.error;
    EXPECT_EQ(saved.error(), c.error);
    EXPECT_FALSE(std::filesystem::exists(today_file())) << c.error;
  }
}

}  // namespace
}  // namespace tovra::device
