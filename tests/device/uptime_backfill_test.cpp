#include "device/uptime_backfill.hpp"

#include <gtest/gtest.h>

#include <map>

#include "device/daily_snapshot.hpp"
#include "support/fake_tools.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::device {
namespace {

using namespace std::chrono_literals;
using Days = std::map<std::string, double>;

// 2026-03-10 12:00 at +01:00.
constexpr std::int64_t kTenthNoon = 1'773'140'400;
// 2026-03-29 01:00 UTC: +01:00 becomes +02:00.
constexpr std::int64_t kSpringForward = 1'774'746'000;

std::string ev(const std::string& time, int id) {
  return R"({"Time":")" + time + R"(","EventId":)" + std::to_string(id) + "}";
}

std::string events(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const auto& item : items) out += (out.size() > 1 ? "," : "") + item;
  return out + "]";
}

class Backfill : public ::testing::Test {
 protected:
  // The zone at +01:00 that moves to +02:00 on 29 March.
  static std::shared_ptr<core::FakeClock> zone_clock(std::int64_t unix_seconds) {
    auto clock = std::make_shared<core::FakeClock>(unix_seconds, 1h);
    clock->add_offset_change(kSpringForward, 2h);
    return clock;
  }
  std::filesystem::path folder() const {
    return folders.config_home() / "tovra_data" / "daily_snapshots";
  }
  void answer(const std::string& output) {
    tools.install("powershell", {{.match = "Get-WinEvent", .stdout_text = output}});
  }
  void put(const DailySnapshot& day) {
    std::filesystem::create_directories(folder());
    ASSERT_TRUE(write_snapshot_file(folder(), day));
  }
  // Every readable file's uptime by its name.
  Days files() const {
    Days out;
    if (!std::filesystem::exists(folder())) return out;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
      const auto day = daily_snapshot_from_text(testing::read_file(entry.path()));
      out[entry.path().stem().string()] = day ? day->uptime_hours : -1;
    }
    return out;
  }

  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  testing::FakeTools tools;
  testing::ScopedClock clock{zone_clock(kTenthNoon)};
};

// A record as the backfill writes it: hours and their CO2, timed at the day's start in UTC.
DailySnapshot backfilled(const std::string& date, double hours, double co2) {
  return {date, hours, 0, 0, {}, {}, co2, date + "T00:00:00+00:00"};
}

TEST_F(Backfill, RecordedEventsGiveTheDaysTheirHours) {
  const struct {
    const char* name;
    std::string output;
    Days days;
  } cases[] = {
      {"started and put to sleep two days ago",
       events({ev("2026-03-08T08:00:00", 6005), ev("2026-03-08T20:00:00", 42)}),
       {{"2026-03-08", 12.0}}},
      {"no events at all", "", {}},
      {"null", "null", {}},
      {"not a list of events", R"({"Time":5})", {}},
      {"one unreadable record spoils the list",
       events({ev("2026-03-08T08:00:00", 6005), ev("2026-03-08T20:00:00", -1)}),
       {}},
      {"start, wake and second start before one shutdown",
       events({ev("2026-03-08T08:00:00", 6005), ev("2026-03-08T09:00:00", 107),
               ev("2026-03-08T10:00:00", 12), ev("2026-03-08T23:00:00", 6006)}),
       {{"2026-03-08", 15.0}}},
      {"a lone shutdown closes a period open since the week began",
       ev("2026-03-05T10:00:00", 6006),
       {{"2026-03-04", 24.0}, {"2026-03-05", 10.0}}},
      {"a start 48 hours ago runs to now",
       ev("2026-03-08T12:00:00", 6005),
       {{"2026-03-08", 12.0}, {"2026-03-09", 24.0}, {"2026-03-10", 12.0}}},
      {"a start 50 hours ago gives nothing", ev("2026-03-08T10:00:00", 6005), {}},
      {"a lone object is a list of one",
       ev("2026-03-09T18:00:00", 12),
       {{"2026-03-09", 6.0}, {"2026-03-10", 12.0}}},
      {"times with a fraction and unknown events are skipped",
       events({ev("2026-03-09T07:15:30.5", 6005), ev("2026-03-09T08:00:00", 41),
               ev("2026-03-09T10:00:00", 107), ev("2026-03-09T12:00:00", 42),
               ev("2026-03-09 13:00:00", 6006)}),
       {{"2026-03-09", 2.0}}},
      {"events out of order are sorted first",
       events({ev("2026-03-07T17:30:00", 6006), ev("2026-03-07T09:00:00", 6005)}),
       {{"2026-03-07", 8.5}}},
      {"over midnight counts in both days",
       events({ev("2026-03-06T22:00:00", 6005), ev("2026-03-07T02:00:00", 42)}),
       {{"2026-03-06", 2.0}, {"2026-03-07", 2.0}}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(folder());
    answer(c.output);
    const auto written = backfill_uptime_from_event_log();
    ASSERT_TRUE(written) << c.name << ": " << written.error();
    EXPECT_EQ(*written, c.days.size()) << c.name;
    EXPECT_EQ(files(), c.days) << c.name;
  }
}

TEST_F(Backfill, WritesTheBackfillRecordAndAsksForTheWeeksPowerEvents) {
  answer(events({ev("2026-03-08T08:00:00", 6005), ev("2026-03-08T20:00:00", 42)}));
  ASSERT_EQ(backfill_uptime_from_event_log(), 1u);
  EXPECT_EQ(testing::read_file(folder() / "2026-03-08.json"),
            "{\n  \"date\": \"2026-03-08\",\n  \"uptime_hours\": 12.0,\n"
            "  \"total_memory_gb\": 0.0,\n  \"used_memory_gb\": 0.0,\n  \"top_apps\": [],\n"
            "  \"top_background\": [],\n  \"total_co2_grams\": 138.96,\n"
            "  \"snapshot_time\": \"2026-03-08T00:00:00+00:00\"\n}");
  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].args.size(), 4u);
  EXPECT_EQ(calls[0].args[2], "-Command");
  for (const char* part : {"6005", "6006", "Kernel-General", "Kernel-Power", "42", "107",
                           "AddDays(-7)", "ConvertTo-Json -Compress"})
    EXPECT_NE(calls[0].args[3].find(part), std::string::npos) << part;
}

TEST_F(Backfill, DaysWithAFileKeepItAndOnlyItsOwnFullDaysAreRewritten) {
  put(backfilled("2026-03-09", 24.0, 277.92));  // this backfill's own full day: made again
  put(backfilled("2026-03-02", 24.0, 277.92));  // before the week: left alone
  put(backfilled("2026-03-07", 5.0, 57.9));     // a part day it wrote: kept
  DailySnapshot genuine;                        // written by the program just before midnight
  genuine.date = "2026-03-08";
  genuine.uptime_hours = 23.95;
  genuine.total_memory_gb = 15.89;
  genuine.used_memory_gb = 8.0;
  genuine.top_background = {{"svchost", "", 120.0, 3.0, 2160.0, 4}};
  genuine.snapshot_time = "2026-03-08T23:57:00.125+01:00";
  put(genuine);
  std::filesystem::create_directories(folder());
  testing::write_file(folder() / "2026-03-06.json", "not a record");

  answer(events({ev("2026-03-06T08:00:00", 6005), ev("2026-03-09T13:00:00", 42)}));
  const auto written = backfill_uptime_from_event_log();
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, 1u);
  EXPECT_EQ(files(), (Days{{"2026-03-02", 24.0},
                           {"2026-03-06", -1},
                           {"2026-03-07", 5.0},
                           {"2026-03-08", 23.95},
                           {"2026-03-09", 13.0}}));
  EXPECT_EQ(daily_snapshot_from_text(testing::read_file(folder() / "2026-03-08.json")), genuine);
}

TEST_F(Backfill, AFullDayTheLogNoLongerShowsGoesOnlyWhenTheLogAnswersWithEvents) {
  const struct {
    const char* name;
    std::string output;
    Days days;
  } cases[] = {
      // Printed nothing: no evidence either way, so the records stay.
      {"no answer", "", {{"2026-03-07", 24.0}, {"2026-03-09", 24.0}}},
      // A start now 50 hours old no longer runs to now.
      {"the start that kept it on is too old", ev("2026-03-08T10:00:00", 6005), {}},
      {"on for part of one day",
       events({ev("2026-03-09T08:00:00", 6005), ev("2026-03-09T20:00:00", 42)}),
       {{"2026-03-09", 12.0}}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(folder());
    put(backfilled("2026-03-07", 24.0, 277.92));
    put(backfilled("2026-03-09", 24.0, 277.92));
    answer(c.output);
    const auto written = backfill_uptime_from_event_log();
    ASSERT_TRUE(written) << c.name << ": " << written.error();
    EXPECT_EQ(files(), c.days) << c.name;
  }
}

TEST_F(Backfill, AQueryThatCannotRunLeavesEveryFileInPlace) {
  put(backfilled("2026-03-09", 24.0, 277.92));
  put(backfilled("2026-03-01", 24.0, 277.92));
  const Days before = files();

  const auto missing = backfill_uptime_from_event_log();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Failed to query event log: ")) << missing.error();
  EXPECT_EQ(files(), before);

  tools.install("powershell", {{.match = "Get-WinEvent", .sleep_seconds = 30}});
  const auto slow = [] {
    testing::ScopedChildTimeLimit limit(1s);
    return backfill_uptime_from_event_log();
  }();
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().starts_with("Failed to query event log: ")) << slow.error();
  EXPECT_EQ(files(), before);
}

TEST_F(Backfill, HoursAreRealHoursAcrossADaylightSavingChange) {
  // 2026-03-30 12:00 at +02:00; on 29 March the clocks skipped from 02:00 to 03:00.
  testing::ScopedClock later(zone_clock(kSpringForward + 33 * 3600));
  answer(events({ev("2026-03-28T20:00:00", 6005), ev("2026-03-30T06:00:00", 6006),
                 ev("2026-03-30T08:00:00", 12)}));
  const auto written = backfill_uptime_from_event_log();
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(files(), (Days{{"2026-03-28", 4.0}, {"2026-03-29", 23.0}, {"2026-03-30", 10.0}}));
}

TEST(EventRecords, ObjectOrArrayWithEachFieldOnce) {
  const struct {
    const char* text;
    std::optional<EventEntry> entry;
  } cases[] = {
      {R"({"Time":"2026-03-08T08:00:00","EventId":6005})", EventEntry{"2026-03-08T08:00:00", 6005}},
      {R"({"time":"t","event_id":42,"Other":[1]})", EventEntry{"t", 42}},
      {R"(["t",107])", EventEntry{"t", 107}},
      {R"({"EventId":4294967295,"Time":""})", EventEntry{"", 4294967295u}},
      {R"({"Time":"t","time":"u","EventId":1})", std::nullopt},
      {R"({"Time":"t","EventId":1,"event_id":1})", std::nullopt},
      {R"({"Time":"t"})", std::nullopt},
      {R"({"Time":"t","EventId":1.0})", std::nullopt},
      {R"({"Time":"t","EventId":4294967296})", std::nullopt},
      {R"({"Time":"t","EventId":-1})", std::nullopt},
      {R"({"Time":null,"EventId":1})", std::nullopt},
      {R"(["t"])", std::nullopt},
      {R"(["t",1,2])", std::nullopt},
      {R"("t")", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = json::parse(c.text);
    ASSERT_TRUE(value) << c.text;
    const auto entry = event_entry_from_json(*value);
    EXPECT_EQ(entry ? std::optional<EventEntry>(*entry) : std::nullopt, c.entry) << c.text;
  }
  const auto wrong = event_entry_from_json(*json::parse("5"));
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().find("struct EventEntry"), std::string::npos) << wrong.error();
}

TEST(EventRecords, OutputIsAListALoneRecordOrNothing) {
  EXPECT_EQ(parse_event_entries(R"([{"Time":"a","EventId":1},["b",2]])"),
            (std::vector<EventEntry>{{"a", 1}, {"b", 2}}));
  EXPECT_EQ(parse_event_entries(R"({"Time":"a","EventId":1})"),
            (std::vector<EventEntry>{{"a", 1}}));
  EXPECT_EQ(parse_event_entries(R"(["a",1])"), (std::vector<EventEntry>{{"a", 1}}));
  for (const char* nothing : {"", "null", "[]", "[1]", "{}", "garbage", R"([{"Time":"a"}])"})
    EXPECT_TRUE(parse_event_entries(nothing).empty()) << nothing;
}

TEST(EventRecords, TimesReadOnlyInTheExactPattern) {
  EXPECT_EQ(parse_event_time("2026-03-08T23:59:59"), (core::LocalDateTime{2026, 3, 8, 23, 59, 59}));
  for (const char* bad :
       {"2026-03-08T07:15:30.5", "2026-03-08 07:15:30", "2026-03-08T7:15:30", "2026-02-30T07:15:30",
        "2026-03-08T24:00:00", "2026-03-08T07:15:30Z", "2026-03-08T07:60:00", ""})
    EXPECT_FALSE(parse_event_time(bad)) << bad;
}

}  // namespace
}  // namespace tovra::device
