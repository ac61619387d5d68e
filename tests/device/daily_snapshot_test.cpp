/*
 * Checks how the record of one day is stored and read back. snapshots_dir makes the folder,
 * write_snapshot_file puts the record there under its date, and daily_snapshot_from_text turns the
 * text into a record or an error. The fixture file and fixture_record hold the same day, which
 * ties writer and reader to one exact form. The SnapshotFiles tests work under a redirected
 * settings folder; the SnapshotReader tests work on text alone.
 */
#include "device/daily_snapshot.hpp"

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace tovra::device {
namespace {

const std::filesystem::path kFixture = std::filesystem::path(TOVRA_SOURCE_DIR) / "tests" /
                                       "fixtures" / "snapshots" / "daily_snapshot.json";

// Must stay equal, value for value, to daily_snapshot.json. The quotation marks in the product
// name make the writer escape, the empty names and the unset top_apps cover empty values, and the
// time keeps its fraction and offset because it is held as text.
DailySnapshot fixture_record() {
  DailySnapshot day;
  day.date = "2026-03-29";
  day.uptime_hours = 3.0;
  day.total_memory_gb = 15.89;
  day.used_memory_gb = 11.58;
  day.top_background = {
      {"svchost", "Host Process for Windows Services \"svc\"", 600.0, 12.3, 10800.0, 3},
      {"", "", 10.5, 0.0, 189.0, 1},
  };
  day.total_co2_grams = 54.0;
  day.snapshot_time = "2026-03-29T09:30:00.5+02:00";
  return day;
}

// folders is built from dir.path(), so dir has to be declared first.
class SnapshotFiles : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
};

TEST_F(SnapshotFiles, FolderIsMadeOnDemandUnderTheRoamingFolder) {
  const auto expected = folders.config_home() / "tovra_data" / "daily_snapshots";
  // Without this check a folder that was there beforehand would let the test pass without anything
  // being made.
  ASSERT_FALSE(std::filesystem::exists(expected));
  const auto folder = snapshots_dir();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_EQ(snapshots_dir(), expected) << "an existing folder is no error";
}

TEST_F(SnapshotFiles, FolderThatCannotBeMadeIsReported) {
  testing::write_file(dir / "not-a-folder", "x");
  // The settings folder is now a plain file, so no folder can be made below it, whatever rights
  // the test runs with.
  folders.move_config_home(dir / "not-a-folder");
  const auto folder = snapshots_dir();
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().starts_with("Failed to create snapshots directory: "))
      << folder.error();
  // The message must go on after the prefix, so that the cause is passed along too.
  EXPECT_GT(folder.error().size(), std::string("Failed to create snapshots directory: ").size());
}

TEST_F(SnapshotFiles, WriterMatchesTheFileFormByteForByte) {
  const auto folder = snapshots_dir();
  ASSERT_TRUE(folder);
  ASSERT_TRUE(write_snapshot_file(*folder, fixture_record()));
  EXPECT_EQ(testing::read_file(*folder / "2026-03-29.json"), testing::read_file(kFixture));
  // Reading the fixture must give the same record again, so numbers, escapes and empty lists
  // survive the way back as well as the way out.
  EXPECT_EQ(daily_snapshot_from_text(testing::read_file(kFixture)), fixture_record());
}

TEST_F(SnapshotFiles, CompactFormCarriesTheSameKeysWithoutBlanks) {
  DailySnapshot day;
  day.date = "2026-01-02";
  day.top_apps = {{"code", "Visual Editor", 250.0, 1.5, 4500.0, 2}};
  day.snapshot_time = "2026-01-02T10:00:00+00:00";
  EXPECT_EQ(
      json::dump_compact(daily_snapshot_to_json(day)),
      R"({"date":"2026-01-02","uptime_hours":0.0,"total_memory_gb":0.0,)"
      R"("used_memory_gb":0.0,"top_apps":[{"name":"code","product_name":"Visual Editor",)"
      R"("memory_mb":250.0,"cpu_seconds":1.5,"co2_mg_per_day":4500.0,"instances":2}],)"
      R"("top_background":[],"total_co2_grams":0.0,"snapshot_time":"2026-01-02T10:00:00+00:00"})");
}

// The second record is shorter, since its background list is empty. Bytes left over from the first
// would follow the new value and make the reader refuse the file, so a clean read shows that the
// old content was replaced.
TEST_F(SnapshotFiles, SecondWriteOfADayReplacesTheFirstWholeAndLeavesNoTemporaryFile) {
  const auto folder = snapshots_dir();
  ASSERT_TRUE(folder);
  auto day = fixture_record();
  ASSERT_TRUE(write_snapshot_file(*folder, day));
  day.top_background.clear();
  day.uptime_hours = 4.25;
  ASSERT_TRUE(write_snapshot_file(*folder, day));
  EXPECT_EQ(daily_snapshot_from_text(testing::read_file(*folder / "2026-03-29.json")), day);
  // The listing must hold the day's file alone; a helper file left by the write would appear as a
  // second name.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(*folder))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"2026-03-29.json"});
}

TEST_F(SnapshotFiles, UnwritableFileIsReportedWithThePrefix) {
  const auto folder = snapshots_dir();
  ASSERT_TRUE(folder);
  // A folder already has the name of the day's file, so the write has to fail.
  std::filesystem::create_directory(*folder / "2026-03-29.json");
  const auto written = write_snapshot_file(*folder, fixture_record());
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Failed to write snapshot: ")) << written.error();
}

// One text for the reader; the name appears in the failure message because the texts are long and
// alike.
struct ReadCase {
  const char* name;
  std::string text;
  bool readable;
};

// The reader takes a record whole or not at all. Unknown keys are skipped, but a missing or
// repeated key, a wrong type or text after the value refuses it. Floating-point fields accept 3
// and 1e1, while instances must be a plain whole number up to 4294967295, so even 1.0 is refused.
TEST(SnapshotReader, AcceptsOnlyWholeRecords) {
  // INST is replaced with raw JSON text below, which allows forms such as 2.5 or 1e0 that a typed
  // number could not carry.
  const std::string app = R"({"name":"a","product_name":"","memory_mb":1,"cpu_seconds":2.5,)"
                          R"("co2_mg_per_day":1e1,"instances":INST})";
  // The extra text goes in right before the closing brace, so it has to begin with its own comma.
  const auto record = [&](const std::string& instances, const std::string& extra = "") {
    std::string a = app;
    a.replace(a.find("INST"), 4, instances);
    return R"({"date":"2026-03-29","uptime_hours":3,"total_memory_gb":1.5,"used_memory_gb":1,)"
           R"("top_apps":[)" +
           a + R"(],"top_background":[],"total_co2_grams":0,"snapshot_time":"x")" + extra + "}";
  };
  // The part must occur in the text: find would otherwise give npos, and erase throws for a
  // position past the end.
  const auto without = [](std::string text, const std::string& part) {
    return text.erase(text.find(part), part.size());
  };
  const std::string array8 = R"(["2026-03-29",3,1.5,1,[["a","",1,2.5,10,4]],[],0,"x"])";
  const ReadCase cases[] = {
      {"object", record("4"), true},
      {"unknown key with any value", record("4", R"(,"extra":{"deep":[null,true]})"), true},
      {"array of 8 in field order", array8, true},
      {"followed by line breaks and blanks", record("4") + "\r\n \t\n", true},
      {"followed by other text", record("4") + "\nx", false},
      {"followed by a second value", record("4") + " {}", false},
      {"array of 7", R"(["2026-03-29",3,1.5,1,[],[],0])", false},
      {"array of 9", R"(["2026-03-29",3,1.5,1,[],[],0,"x",1])", false},
      {"missing snapshot_time", without(record("4"), R"(,"snapshot_time":"x")"), false},
      {"duplicate key", record("4", R"(,"date":"2026-03-30")"), false},
      {"instances 2.5", record("2.5"), false},
      {"instances -1", record("-1"), false},
      {"instances 1.0", record("1.0"), false},
      {"instances 1e0", record("1e0"), false},
      {"instances above 32 bits", record("4294967296"), false},
      {"instances at 32 bits", record("4294967295"), true},
      {"uptime null",
       R"({"date":"d","uptime_hours":null,"total_memory_gb":0,"used_memory_gb":0,"top_apps":[],)"
       R"("top_background":[],"total_co2_grams":0,"snapshot_time":"x"})",
       false},
      {"date not a string",
       R"({"date":5,"uptime_hours":1,"total_memory_gb":0,"used_memory_gb":0,"top_apps":[],)"
       R"("top_background":[],"total_co2_grams":0,"snapshot_time":"x"})",
       false},
      {"top_apps not a list",
       R"({"date":"d","uptime_hours":1,"total_memory_gb":0,"used_memory_gb":0,"top_apps":{},)"
       R"("top_background":[],"total_co2_grams":0,"snapshot_time":"x"})",
       false},
      {"app as an array of 5", R"(["d",3,1.5,1,[["a","",1,2.5,10]],[],0,"x"])", false},
      {"empty object", "{}", false},
      {"empty text", "", false},
  };
  for (const auto& c : cases) {
    const auto read = daily_snapshot_from_text(c.text);
    EXPECT_EQ(read.has_value(), c.readable) << c.name << ": " << (read ? "" : read.error());
  }
  // The array form and the object form read as the same record.
  EXPECT_EQ(daily_snapshot_from_text(array8), daily_snapshot_from_text(record("4")));
}

// In the second text most fields are missing too, yet the repeated key is what gets reported, so
// duplicates are noticed before missing fields are looked for.
TEST(SnapshotReader, ErrorsNameTheFault) {
  const auto missing = daily_snapshot_from_text(
      R"({"date":"d","uptime_hours":1,"total_memory_gb":0,"used_memory_gb":0,"top_apps":[],)"
      R"("top_background":[],"total_co2_grams":0})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "missing field `snapshot_time`");
  const auto twice = daily_snapshot_from_text(R"({"date":"d","date":"e"})");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "duplicate field `date`");
}

}  // namespace
}  // namespace tovra::device
