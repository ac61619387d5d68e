// The Windows recycle-bin layout, read from fixture folders: only the current user's folder, the
// former names from the "$I" records, folder sizes and UTC dates of the "$R" entries.
#include "files/recycle_bin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/utf8_path.hpp"
#include "support/file_helpers.hpp"
#include "support/temp_env.hpp"

namespace tovra::files {

namespace {

namespace fs = std::filesystem;
using testing::write_file;

constexpr const char* kUser = "S-1-5-21-1001";

// A "$I" record as current Windows writes it: 28 bytes of header, then the former path in UTF-16LE
// with a closing zero unit.
std::string info_record(std::u16string_view former, std::size_t header = 28, bool closed = true) {
  std::string bytes(header, '\x02');
  for (const char16_t unit : former) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  if (closed) bytes += std::string(2, '\0');
  return bytes;
}

void set_mtime(const fs::path& path, std::int64_t unix_seconds) {
  testing::set_last_write_time(path, unix_seconds);
}

class WindowsRecycleBin : public ::testing::Test {
 protected:
  std::vector<FileInfo> list(std::string_view user = kUser) const {
    std::vector<FileInfo> infos;
    for (const auto& item : platform::list_windows_recycle_bin(root, user))
      infos.push_back(recycle_bin_item_to_file_info(item));
    std::sort(infos.begin(), infos.end(),
              [](const FileInfo& a, const FileInfo& b) { return a.path < b.path; });
    return infos;
  }

  testing::TempDir dir;
  fs::path root = dir / "$Recycle.Bin";
  fs::path mine = root / kUser;
};

TEST_F(WindowsRecycleBin, ListsOnlyTheUsersItemsWithFormerNamesSizesAndUtcDates) {
  write_file(mine / "$RAB12CD.txt", std::string(15, 'r'));
  write_file(mine / "$IAB12CD.txt", info_record(u"C:\\Users\\u1\\Documents\\report.txt"));
  // A folder item without its record: 10 + 20 + 30 bytes in two levels; the link counts nothing.
  write_file(mine / "$RFOLDER" / "a", std::string(10, 'a'));
  write_file(mine / "$RFOLDER" / "sub" / "b", std::string(20, 'b'));
  write_file(mine / "$RFOLDER" / "sub" / "deeper" / "c", std::string(30, 'c'));
  write_file(dir / "outside.bin", std::string(1000, 'o'));
  // Where the system can make links; without them the figures are the same.
  (void)testing::make_symlink(dir / "outside.bin", mine / "$RFOLDER" / "sub" / "link");
  (void)testing::make_symlink(dir.path(), mine / "$RFOLDER" / "loop");
  fs::create_directories(mine / "$REMPTY");
  // Not items: records, lower-case r, other files.
  // (Under another stem: Windows file names ignore case, so "$rAB12CD.txt" would be the item.)
  write_file(mine / "$rOTHER.txt", "x");
  write_file(mine / "desktop.ini", "x");
  // Another account's folder is never read.
  write_file(root / "S-1-5-21-1002" / "$Rother.txt", "secret");
  write_file(root / "S-1-5-21-1002" / "$Iother.txt", info_record(u"C:\\Users\\u2\\secret.txt"));

  // 22:30 UTC on 5 March 2024 is already 6 March two hours east; the date stays UTC.
  set_mtime(mine / "$RAB12CD.txt", 1709677800);
  testing::ScopedEnv zone;
  zone.set("TZ", "UTC-2");
  ::tzset();

  const auto infos = list();
  ASSERT_EQ(infos.size(), 3u);
  // Compared as the page gets it, every field shown.
  EXPECT_EQ(file_info_to_json(infos[0]),
            file_info_to_json(FileInfo{platform::utf8_from_path(mine / "$RAB12CD.txt"),
                                       "report.txt",
                                       15,
                                       "2024-03-05",
                                       1709677800,
                                       {}}));
  EXPECT_EQ(infos[1].path, (mine / "$REMPTY").string());
  EXPECT_EQ(infos[1].name, "$REMPTY");
  EXPECT_EQ(infos[1].size, 0u);
  EXPECT_EQ(infos[2].path, (mine / "$RFOLDER").string());
  EXPECT_EQ(infos[2].name, "$RFOLDER");
  EXPECT_EQ(infos[2].size, 60u);
  EXPECT_TRUE(infos[2].last_modified.has_value());
  EXPECT_TRUE(infos[2].classification_tags.empty());
  zone.unset("TZ");
  ::tzset();
}

TEST_F(WindowsRecycleBin, NameComesFromTheRecordOrFallsBackToTheEntry) {
  const struct {
    const char* what;
    std::optional<std::string> record;
    std::string name;
  } cases[] = {
      {"no record", std::nullopt, "$RAB12CD.txt"},
      {"27 bytes", std::string(27, '\x01'), "$RAB12CD.txt"},
      {"exactly 28 bytes", std::string(28, '\x01'), ""},
      {"zero unit at 28", info_record(u""), ""},
      {"lone surrogate", info_record(u"C:\\x\\a\xD800.txt"), "$RAB12CD.txt"},
      {"surrogate pair", info_record(u"C:\\x\\\xD83D\xDE00.txt"), "\xF0\x9F\x98\x80.txt"},
      // The older layout starts the path at byte 24: reading from 28 loses only "C:".
      {"older layout",
       info_record(u"C:\\Users\\u1\\Documents\\report.txt", 24) + std::string(400, '\0'),
       "report.txt"},
      {"no backslash", info_record(u"report.txt"), "report.txt"},
      {"slashes do not separate", info_record(u"C:/a/b.txt"), "C:/a/b.txt"},
      {"ends in a backslash", info_record(u"C:\\dir\\"), ""},
      {"no zero unit, odd last byte", info_record(u"C:\\a\\b.txt", 28, false) + "\x41", "b.txt"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    write_file(mine / "$RAB12CD.txt", "r");
    if (c.record) write_file(mine / "$IAB12CD.txt", *c.record);
    const auto infos = list();
    ASSERT_EQ(infos.size(), 1u) << c.what;
    EXPECT_EQ(infos[0].name, c.name) << c.what;
  }
}

TEST_F(WindowsRecycleBin, AnEntryWrittenBefore1970HasNoDate) {
  write_file(mine / "$Rold.txt", "r");
  set_mtime(mine / "$Rold.txt", -86400);
  const auto infos = list();
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].modified, "Unknown");
  EXPECT_EQ(infos[0].last_modified, std::nullopt);
  EXPECT_EQ(file_info_to_json(infos[0]).find("\"last_modified\":null") != std::string::npos, true);
}

TEST_F(WindowsRecycleBin, NothingWithoutTheBinOrARealUserFolder) {
  EXPECT_TRUE(list().empty());  // no bin at all
  write_file(dir / "elsewhere" / "$Rx.txt", "x");
  fs::create_directories(root);
  EXPECT_TRUE(list().empty());  // no folder for this user
  write_file(root / "$Rtop.txt", "x");
  for (const char* name : {"", ".", "..", "a/b", "a\\b"}) EXPECT_TRUE(list(name).empty()) << name;
  if (!testing::make_symlink(dir / "elsewhere", mine)) GTEST_SKIP() << testing::kNoSymlinks;
  EXPECT_TRUE(list().empty());  // the user's folder is a link
}

TEST(WindowsRecycleBinItem, OnlyARDollarEntryDirectlyInTheUsersFolderHasARecord) {
  // The texts below begin at the root of the drive the tests run on ("C:" on Windows).
  const std::string drive = platform::utf8_from_path(fs::current_path().root_name());
  const auto at = [&](const std::string& text) {
    return platform::path_from_utf8(text.starts_with('/') ? drive + text : text);
  };
  const fs::path bin = at("/bin/S-1");
  const struct {
    std::string entry;
    std::optional<std::string> record;
  } cases[] = {
      {"/bin/S-1/$RAB12CD.txt", "/bin/S-1/$IAB12CD.txt"},
      {"/bin/S-1/$RAB12CD/", "/bin/S-1/$IAB12CD"},
      {"/bin//S-1/$R1", "/bin/S-1/$I1"},
      {"/bin/S-1/$rAB12CD.txt", std::nullopt},
      {"/bin/S-1/$IAB12CD.txt", std::nullopt},
      {"/bin/S-1/$", std::nullopt},
      {"/bin/S-1/$RAB/inner", std::nullopt},
      {"/bin/S-2/$RAB", std::nullopt},
      {"/bin/$RAB", std::nullopt},
      {"/tmp/$RAB", std::nullopt},
      {"/bin/S-1/../S-1/$RAB", std::nullopt},
      {"/bin/S-1/./$RAB", std::nullopt},
      {"S-1/$RAB", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto record = platform::windows_recycle_bin_item_record(at(c.entry), bin);
    EXPECT_EQ(record, c.record ? std::optional<fs::path>(at(*c.record)) : std::nullopt) << c.entry;
  }
}

TEST(Utf16Field, TakesUnitsUpToTheFirstZeroAndIgnoresAnOddByte) {
  const std::uint8_t bytes[] = {'a', 0, 0xAC, 0x20, 0, 0, 'b', 0};
  EXPECT_EQ(platform::read_utf16_field(bytes), u"a\u20AC");
  EXPECT_EQ(platform::read_utf16_field(std::span(bytes, 3)), u"a");
  const std::uint8_t open[] = {'x', 0, 'y', 0, 'z'};
  EXPECT_EQ(platform::read_utf16_field(open), u"xy");
  EXPECT_EQ(platform::read_utf16_field({}), u"");
}

}  // namespace
}  // namespace tovra::files
