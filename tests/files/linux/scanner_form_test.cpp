// What the real scanner writes for the host: the result line already in the host's own compact
// form, and file times as the local date and whole seconds, in zones whose clocks change.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "files/scan_runner.hpp"
#include "files/scan_test_support.hpp"

namespace tovra::files {
namespace {

using namespace testing_support;

class ScannerForm : public ::testing::Test {
 protected:
  // The real scanner, its output kept in root()/out as well.
  void SetUp() override { python.fake("/usr/bin/python3 \"$@\" | tee \"$here/out\"\nexit 0\n"); }
  std::vector<FileInfo> scan(const fs::path& folder) {
    auto found = run_python_category_scan(events.sink(), package_dir(), {folder.string()},
                                          "Documents", 15, 40);
    EXPECT_TRUE(found) << found.error();
    return found ? found->files : std::vector<FileInfo>{};
  }
  std::string result_line() {
    std::ifstream in(python.root() / "out");
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("RESULT:")) return line.substr(7);
    return "";
  }

  PythonOnPath python;
  Events events;
  testing::TempDir tree;
};

TEST_F(ScannerForm, TheResultLineIsWhatTheHostWritesForTheSameRecords) {
  for (const std::string name : {"plain.txt", "quote \"q\".log", "back\\slash", "caf\xC3\xA9.jpg",
                                 "tab\there", "ctl\x01.tmp", "bad\xff.zip", ".hidden"})
    testing::write_file(tree.path() / "d" / name, "12345");
  const auto found = scan(tree.path() / "d");
  ASSERT_EQ(found.size(), 8u);
  std::string written = "[";
  for (const auto& file : found) {
    if (written.size() > 1) written += ',';
    written += file_info_to_json(file);
  }
  EXPECT_EQ(result_line(), written + "]");
}

// The local date and seconds as the host's C library gives them for `seconds` in zone `zone`.
std::string local_date(std::int64_t seconds) {
  const std::time_t t = seconds;
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

TEST_F(ScannerForm, FileTimesAreTheLocalDateAndWholeSecondsWhereverTheClockChanges) {
  // Around the changes of clock of 2024 in each zone, at midnight local time, and with
  // fractions of a second; a time within half a microsecond of the next second counts as it.
  const struct {
    const char* zone;
    std::int64_t around;  // a change of clock, in Unix seconds
  } zones[] = {
      {"Europe/Berlin", 1711846800},        // 31 March 2024, 01:00 UTC
      {"Europe/Berlin", 1729990800},        // 27 October 2024, 01:00 UTC
      {"America/St_Johns", 1710048600},     // 10 March 2024, 05:30 UTC
      {"Australia/Lord_Howe", 1712415600},  // 7 April 2024, half an hour back
      {"America/Santiago", 1712458800},     // 7 April 2024, an hour back at midnight
  };
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    testing::ScopedEnv env;
    env.set("TZ", z.zone);
    tzset();
    const auto folder = tree.path() / z.zone;
    struct Made {
      std::string name;
      std::int64_t seconds;
    };
    std::vector<Made> made;
    for (std::int64_t offset = -7200; offset <= 7200; offset += 900) {
      for (const std::int64_t nanos : {0LL, 250000000LL, 999999000LL, 999999900LL}) {
        const std::string name = std::to_string(offset) + "-" + std::to_string(nanos);
        const auto path = folder / name;
        testing::write_file(path, "");
        const std::int64_t seconds = z.around + offset;
        const auto since = std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos);
        fs::last_write_time(path, fs::file_time_type::clock::from_sys(
                                      std::chrono::sys_time<std::chrono::nanoseconds>(since)));
        // Microseconds, rounded: only the last one reaches the next second.
        made.push_back({name, seconds + (nanos == 999999900LL ? 1 : 0)});
      }
    }
    const auto found = scan(folder);
    ASSERT_EQ(found.size(), made.size());
    for (const auto& m : made) {
      const auto file = std::find_if(found.begin(), found.end(),
                                     [&](const FileInfo& f) { return f.name == m.name; });
      ASSERT_NE(file, found.end()) << m.name;
      EXPECT_EQ(file->last_modified, m.seconds) << m.name;
      EXPECT_EQ(file->modified, local_date(m.seconds)) << m.name;
    }
  }
  tzset();
}

}  // namespace
}  // namespace tovra::files
