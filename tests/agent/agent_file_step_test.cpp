// The agent's file and recycle-bin steps over trees generated in a temporary folder.
#include "agent/scan/agent_file_step.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>

#include "core/clock.hpp"
#include "platform/utf8_path.hpp"
#include "support/file_helpers.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::agent {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::int64_t kNow = 1'781'784'000;  // 2026-06-18 12:00:00 UTC
constexpr std::int64_t kDay = 86400;
constexpr std::uint64_t kGib = 1ull << 30;

// Each test builds files whose change times are set against a clock that stands still at kNow, so
// ages come out exact to the second.
class FileStepTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::ScopedClock clock{std::make_shared<core::FakeClock>(kNow)};

  // A file of `size` bytes (sparse) last changed at `modified`.
  fs::path make(const fs::path& relative, std::uint64_t size, std::int64_t modified) {
    const fs::path path = dir.path() / relative;
    fs::create_directories(path.parent_path());
    // The size is set without writing data, so files of several GiB cost little space where sparse
    // files are supported. The change time comes last because resizing would renew it.
    std::ofstream(path, std::ios::binary).flush();
    fs::resize_file(path, size);
    fs::last_write_time(path, std::chrono::file_clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(modified))));
    return path;
  }
  // The defaults, 20 MiB and 400 days, clear both default limits of filter(), so when such a file
  // is missing from a result, something other than size or age has dropped it.
  fs::path old_file(const fs::path& relative, std::uint64_t size = 20 << 20) {
    return make(relative, size, kNow - 400 * kDay);
  }
  record::FileFilter filter(std::vector<fs::path> roots, std::uint64_t min_kb = 10240,
                            std::uint64_t min_days = 90) const {
    record::FileFilter f;
    for (const auto& root : roots) f.folders.push_back((dir.path() / root).string());
    f.min_size_kb = min_kb;
    f.min_age_days = min_days;
    return f;
  }
  static std::set<std::string> names(const std::vector<AgentFileCandidate>& found) {
    std::set<std::string> out;
    for (const auto& c : found) out.insert(c.name);
    return out;
  }
};

// 2 GiB save 2 * 120 g, plus 2 * 0.0018 kWh * 400 g per kWh = 1.44 g, together 241.44 g. The five
// extra seconds do not add to the 400 whole days but are kept in last_modified.
TEST_F(FileStepTest, FindingCarriesTheFileItsAgeAndItsSaving) {
  const auto path = make("home/Downloads/video.mkv", 2 * kGib, kNow - 400 * kDay - 5);
  const auto found = scan_file_candidates(filter({"home/Downloads"}), 400);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "video.mkv");
  EXPECT_EQ(platform::path_from_utf8(found[0].path), path);
  EXPECT_EQ(found[0].reason, "Large file not modified in 400 days");
  EXPECT_EQ(found[0].size_bytes, 2 * kGib);
  EXPECT_DOUBLE_EQ(found[0].co2_savings_g, 241.44);
  EXPECT_EQ(found[0].recommended_action, "Move to recycle bin");
  EXPECT_EQ(found[0].last_modified, kNow - 400 * kDay - 5);
}

// The energy part grows linearly and stops at 365 days: 73 days are a fifth of a year and give
// 0.288 g of the full 1.44 g. A grid intensity of 0 leaves the embodied part alone.
TEST_F(FileStepTest, SavingsGrowWithAgeUpToAYear) {
  const struct {
    std::uint64_t size;
    std::uint64_t days;
    double grid;
    double grams;
  } cases[] = {
      // 120 g per GiB embodied, plus 0.0018 kWh per GiB for up to a year at the grid's intensity.
      {2 * kGib, 400, 400, 241.44}, {2 * kGib, 365, 400, 241.44}, {2 * kGib, 73, 400, 240.288},
      {2 * kGib, 0, 400, 240.0},    {kGib, 100, 0, 120.0},        {0, 400, 400, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(file_co2_savings_g(c.size, c.days, c.grid), c.grams, 1e-12) << c.days;
  // Items in the bin take no age and count a full year: 120 + 0.0018 * 400 = 120.72 g for 1 GiB.
  EXPECT_NEAR(recycle_bin_co2_savings_g(kGib, 400), 120.72, 1e-12);
  EXPECT_NEAR(recycle_bin_co2_savings_g(kGib / 2, 0), 60.0, 1e-12);
}

// The two limits differ: size has to be above the minimum, so exactly 10,485,760 bytes is too
// small, while an age of exactly 90 days is enough and a second less is not.
TEST_F(FileStepTest, SizeMustExceedTheMinimumAndAgeMustReachIt) {
  const std::uint64_t ten_mib = 10'485'760;
  make("root/size_equal", ten_mib, kNow - 400 * kDay);
  make("root/size_above", ten_mib + 1, kNow - 400 * kDay);
  make("root/age_exact", ten_mib + 1, kNow - 90 * kDay);
  make("root/age_one_second_short", ten_mib + 1, kNow - 90 * kDay + 1);
  make("root/future", ten_mib + 1, kNow + 3600);
  make("root/before_1970", ten_mib + 1, -10);
  EXPECT_EQ(names(scan_file_candidates(filter({"root"}), 0)),
            (std::set<std::string>{"size_above", "age_exact"}));
  // A change in the future has age 0: a finding only when no age is asked.
  const auto no_age = scan_file_candidates(filter({"root"}, 10240, 0), 0);
  // The file from before 1970 is missing here too: its time is taken neither as very old nor as
  // age 0.
  EXPECT_EQ(names(no_age),
            (std::set<std::string>{"size_above", "age_exact", "age_one_second_short", "future"}));
  for (const auto& c : no_age) {
    if (c.name == "future") {
      EXPECT_EQ(c.reason, "Large file not modified in 0 days");
    }
  }
}

// Skipped folder names are matched without regard to case, as NODE_MODULES and appdata show.
TEST_F(FileStepTest, SkipsDotNamesSkippedFoldersAndHiddenEntries) {
  old_file("root/keep.bin");
  old_file("root/Windows");  // a file with a skipped folder name is examined
  old_file("root/.dotfile");
  old_file("root/.cache/inside.bin");
  old_file("root/NODE_MODULES/pkg.bin");
  old_file("root/sub/node_modules/pkg.bin");
  old_file("root/sub/$recycle.bin/item.bin");
  old_file("root/sub/appdata/Local/cache.bin");
  old_file("root/sub/deep/kept.bin");
  old_file("root/hidden.bin");
  old_file("root/HiddenDir/inside.bin");
  old_file("root/system.bin");
  FileWalkOptions options;
  std::vector<std::string> asked;
  // Stands in for the attribute read, so hidden and system bits can be tested on systems whose
  // files have none, and notes each name it is asked about to show where the walk has been.
  options.attributes = [&](const fs::path& path) {
    asked.push_back(path.filename().string());
    auto bits = platform::read_file_attributes(path);
    const auto name = path.filename().string();
    if (bits && (name == "hidden.bin" || name == "HiddenDir"))
      *bits |= platform::kFileAttributeHidden;
    if (bits && name == "system.bin") *bits |= platform::kFileAttributeSystem | 0x20;
    return bits;
  };
  const auto found = scan_file_candidates(filter({"root"}), 0, options);
  EXPECT_EQ(names(found), (std::set<std::string>{"keep.bin", "Windows", "kept.bin"}));
  // Dropped directories are never listed: nothing inside them was looked at.
  for (const auto& name : asked) EXPECT_NE(name, "pkg.bin");
  for (const auto& name : asked) EXPECT_NE(name, "cache.bin");
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "inside.bin"), 0);
}

// A folder named in the filter passes the same name tests as one met during the walk, and one that
// does not exist adds nothing. The folder plain is not in the filter, so its file must not turn
// up.
TEST_F(FileStepTest, AFilterFolderThatIsDroppedGivesNothing) {
  old_file("AppData/big.bin");
  old_file(".hidden_root/big.bin");
  old_file("plain/big.bin");
  EXPECT_THAT(scan_file_candidates(filter({"AppData", ".hidden_root", "missing"}), 0), IsEmpty());
  // A trailing separator does not hide the folder's name.
  record::FileFilter f = filter({"AppData"});
  // With the separator the path's filename() is empty, so the name test has to look past it.
  f.folders[0] += "/";
  EXPECT_THAT(scan_file_candidates(f, 0), IsEmpty());
}

// A link met inside a folder is passed over, whether it leads to a directory or to a file, but a
// filter entry that is itself a link is followed.
TEST_F(FileStepTest, LinksInsideAreNotFollowedButALinkedFolderOrFileIsWalked) {
  const auto target = old_file("elsewhere/linked.bin");
  old_file("real/own.bin");
  fs::create_directories(dir.path() / "root");
  if (!testing::make_symlink(dir.path() / "elsewhere", dir.path() / "root/dir_link"))
    GTEST_SKIP() << testing::kNoSymlinks;
  if (!testing::make_symlink(target, dir.path() / "root/file_link"))
    GTEST_SKIP() << testing::kNoSymlinks;
  if (!testing::make_symlink(dir.path() / "real", dir.path() / "linked_root"))
    GTEST_SKIP() << testing::kNoSymlinks;
  EXPECT_THAT(scan_file_candidates(filter({"root"}), 0), IsEmpty());
  EXPECT_EQ(names(scan_file_candidates(filter({"linked_root"}), 0)),
            (std::set<std::string>{"own.bin"}));
  // A filter entry naming a file yields that file.
  const auto named = scan_file_candidates(filter({"real/own.bin"}), 0);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].path, (dir.path() / "real/own.bin").string());
}

// Overlapping roots, in either order, must not count a file twice. The docs-link case reaches the
// same files under different path texts, so comparing paths as written would not be enough.
TEST_F(FileStepTest, AFileReachedThroughTwoFoldersOfTheFilterIsFoundOnce) {
  old_file("home/Documents/big.iso", 2 * kGib);
  old_file("home/Documents/sub/old.mkv", kGib);
  old_file("home/other.bin");
  if (!testing::make_symlink(dir.path() / "home/Documents", dir.path() / "docs-link"))
    GTEST_SKIP() << testing::kNoSymlinks;
  const struct {
    std::vector<fs::path> roots;
    std::set<std::string> names;
  } cases[] = {
      {{"home", "home/Documents"}, {"big.iso", "old.mkv", "other.bin"}},
      {{"home/Documents/sub", "home/Documents", "home"}, {"big.iso", "old.mkv", "other.bin"}},
      {{"docs-link", "home/Documents"}, {"big.iso", "old.mkv"}},
      {{"home/Documents/big.iso", "home/Documents", "home/Documents/"}, {"big.iso", "old.mkv"}},
  };
  for (const auto& c : cases) {
    const auto found = scan_file_candidates(filter(c.roots), 400);
    // The list's length is checked as well, since the name set alone would hide a file found
    // twice.
    EXPECT_EQ(found.size(), c.names.size()) << c.roots.front();
    EXPECT_EQ(names(found), c.names) << c.roots.front();
    // The saving of each file counts once.
    std::uint64_t total = 0;
    for (const auto& f : found) total += f.size_bytes;
    if (c.names.contains("other.bin")) {
      EXPECT_EQ(total, 3 * kGib + (20 << 20));
    }
  }
}

// The filter leads to the program's data in three ways: through the data home, by a folder inside
// its own, and over a link. What remains is the other application's file, reported once under the
// path of the first entry although the link reaches it too.
TEST_F(FileStepTest, TheProgramsOwnDataIsNeverWalked) {
  testing::IsolatedFolders folders{dir.path() / "machine"};
  const fs::path home = folders.home();
  const auto big = [&](const fs::path& path) { old_file(path.lexically_relative(dir.path())); };
  // A user who lists the data home, or a folder inside the program's own, in the filter.
  big(folders.data_home() / "com.tovra.carbolux" / "webview" / "data" / "big.db");
  big(folders.data_home() / "tovra" / "account-service" / "pgdata" / "base.bin");
  big(folders.config_home() / "Tovra" / "archive" / "big.bin");
  big(folders.data_home() / "other-app" / "big.bin");
  if (!testing::make_symlink(folders.data_home(), home / "data-link"))
    GTEST_SKIP() << testing::kNoSymlinks;
  record::FileFilter f;
  f.folders = {folders.data_home().string(), (folders.config_home() / "Tovra" / "archive").string(),
               (home / "data-link").string()};
  f.min_size_kb = 0;
  f.min_age_days = 0;
  const auto found = scan_file_candidates(f, 400);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, (folders.data_home() / "other-app" / "big.bin").string());
}

// Each folder holds sizes of 10 MiB plus 1 to 300 bytes, so each size occurs twice. The 500
// largest are therefore the pairs from +300 down to +51, 250 sizes of two files each.
TEST_F(FileStepTest, KeepsTheFiveHundredLargestInWalkOrderForEqualSizes) {
  // 600 qualifying files: sizes 1..300 MiB-ish twice over, in two folders.
  for (int i = 0; i < 300; ++i) {
    old_file("a/f" + std::to_string(i), (10ull << 20) + 1 + i);
    old_file("b/f" + std::to_string(i), (10ull << 20) + 1 + i);
  }
  const auto found = scan_file_candidates(filter({"a", "b"}), 0);
  ASSERT_EQ(found.size(), 500u);
  EXPECT_EQ(found.front().size_bytes, (10ull << 20) + 300);
  EXPECT_EQ(found.back().size_bytes, (10ull << 20) + 51);
  for (std::size_t i = 0; i + 1 < found.size(); i += 2) {
    // Equal sizes keep the walk's order: folder a came first.
    EXPECT_EQ(found[i].size_bytes, found[i + 1].size_bytes);
    EXPECT_EQ(platform::path_from_utf8(found[i].path).parent_path().filename(), "a");
    EXPECT_EQ(platform::path_from_utf8(found[i + 1].path).parent_path().filename(), "b");
  }
}

// Ten of the 12 files plus after.bin make 11 findings: the cap ends the walk of capped and the
// count starts anew for other. Comparing the whole log shows that the message comes once.
TEST_F(FileStepTest, PerFolderCapCountsOnlyFilesAndStopsOnlyThatFolder) {
  // 12 files and uncounted entries (directories, links, dropped names): a cap of 10 examines
  // ten of the files in walk order.
  for (int i = 0; i < 12; ++i)
    old_file("capped/sub" + std::to_string(i % 3) + "/f" + std::to_string(i));
  old_file("capped/.dropped");
  if (!testing::make_symlink(dir.path() / "capped/sub0", dir.path() / "capped/link"))
    GTEST_SKIP() << testing::kNoSymlinks;
  old_file("other/after.bin");
  FileWalkOptions options;
  options.per_folder_cap = 10;
  ::testing::internal::CaptureStderr();
  const auto found = scan_file_candidates(filter({"capped", "other"}), 0, options);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(found.size(), 11u);
  EXPECT_EQ(names(found).count("after.bin"), 1u);
  EXPECT_EQ(log, "[agent] per-folder file cap hit at 10 files in " +
                     (dir.path() / "capped").string() + "; stopping walk for this root\n");
}

TEST_F(FileStepTest, GeneratedTreePassesTheRealCapInAFewSeconds) {
  // 100,001 empty files under one folder: the walk stops after 100,000 of them, says so, and goes
  // on with the next folder.
  const fs::path big = dir.path() / "big";
  for (int d = 0; d < 100; ++d) {
    const fs::path sub = big / ("d" + std::to_string(d));
    fs::create_directories(sub);
    // Folder d0 gets one more than the rest: 1001 + 99 * 1000 = 100,001, one above the cap.
    for (int f = 0; f < (d == 0 ? 1001 : 1000); ++f) std::ofstream(sub / ("f" + std::to_string(f)));
  }
  old_file("next/found.bin");
  const auto started = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStderr();
  // Size has to exceed even a minimum of 0, so the empty files count towards the cap but are no
  // findings.
  const auto found = scan_file_candidates(filter({"big", "next"}, 0, 0), 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(log, "[agent] per-folder file cap hit at 100000 files in " + big.string() +
                     "; stopping walk for this root\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front().name, "found.bin");
  // Wine turns each file call into several of the host's: the bound is the system's own.
  if (!testing::running_under_wine()) {
    EXPECT_LT(took, std::chrono::seconds(5));
  }
}

// No folder means no walk: the empty list is not replaced by default folders, even with both
// limits at zero.
TEST_F(FileStepTest, AnEmptyFolderListFindsNothing) {
  EXPECT_THAT(scan_file_candidates(record::FileFilter{{}, 0, 0}, 400), IsEmpty());
}

// a.iso has exactly the minimum and is left out. c.iso carries kNow as its time and still counts,
// as no age is asked in the bin. b.iso and d.iso have equal sizes and keep the order of the input,
// and a missing time is passed on as missing.
TEST(RecycleBinCandidates, KeepLargeItemsLargestFirstWithoutAgeTest) {
  const std::uint64_t min = 10'485'760;
  const std::vector<files::FileInfo> items = {
      {"/bin/files/a", "a.iso", min, "2026-01-01", 1, {}},
      {"/bin/files/b", "b.iso", min + 1, "Unknown", std::nullopt, {}},
      {"/bin/files/c", "c.iso", kGib, "2026-06-18", kNow, {}},
      {"/bin/files/d", "d.iso", min + 1, "2026-01-01", 7, {}},
  };
  const auto found = recycle_bin_candidates(items, 10240, 400);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], (AgentFileCandidate{"c.iso", "/bin/files/c", "In Recycle Bin", kGib,
                                          recycle_bin_co2_savings_g(kGib, 400),
                                          "Empty from Recycle Bin", kNow}));
  EXPECT_NEAR(found[0].co2_savings_g, 120.72, 1e-12);
  EXPECT_EQ(found[1].name, "b.iso");
  EXPECT_EQ(found[1].last_modified, std::nullopt);
  EXPECT_EQ(found[2].name, "d.iso");
}

// 18,014,398,509,481,984 KB is 2^54, and times 1024 that is 2^64, one more than 64 bits hold. A
// product that wrapped to 0 would admit the item; instead even the largest possible size stays
// below the minimum.
TEST(RecycleBinCandidates, AHugeMinimumAdmitsNothing) {
  const std::vector<files::FileInfo> items = {{"/x", "x", UINT64_MAX, "Unknown", {}, {}}};
  EXPECT_THAT(recycle_bin_candidates(items, 18'014'398'509'481'984ull, 0), IsEmpty());
  EXPECT_THAT(recycle_bin_candidates({}, 0, 0), IsEmpty());
}

}  // namespace
}  // namespace tovra::agent
