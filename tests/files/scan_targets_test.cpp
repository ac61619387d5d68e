// The scan's categories: the Windows table, the freedesktop folders, and this user's folders.
#include "files/scan_targets.hpp"

#include <gtest/gtest.h>

#include "platform/known_folders.hpp"
#include "support/temp_env.hpp"

namespace tovra::files {
namespace {

// The Windows tests build folder lists from plain strings, so they need no Windows machine, and
// compare the full and quick scans with written-out tables of category, folders and progress
// range. The freedesktop test asks the running system through current_scan_folders, with home and
// the other base folders moved into a temporary directory. In both layouts the temporary folders
// are also checked against the list that the application data category must leave out.
constexpr std::string_view kHome = R"(C:\Users\u1)";
constexpr std::string_view kWindows = R"(C:\Windows)";

// Each range starts where the one before it ends, so progress does not jump back between
// categories, and the last one stops at 95. The recycle bin has a range but no folders.
TEST(ScanTargets, WindowsFullScanIsTheEightCategoryTable) {
  const auto targets = full_scan_targets(windows_scan_folders(kHome, R"(D:\tmp)", kWindows));
  const std::vector<ScanTarget> expected = {
      {"Junk (Recycle Bin)", {}, 0, 2},
      {"Downloads", {R"(C:\Users\u1\Downloads)"}, 2, 5},
      {"Desktop", {R"(C:\Users\u1\Desktop)"}, 5, 7},
      {"Temp Files",
       {R"(D:\tmp)", R"(C:\Users\u1\AppData\Local\Temp)", R"(C:\Windows\Temp)",
        R"(C:\Users\u1\AppData\Local\Microsoft\Windows\INetCache)"},
       7,
       15},
      {"Documents", {R"(C:\Users\u1\Documents)"}, 15, 40},
      {"Music", {R"(C:\Users\u1\Music)"}, 40, 45},
      {"Videos", {R"(C:\Users\u1\Videos)"}, 45, 55},
      {"System & AppData",
       {R"(C:\Users\u1\AppData\Local)", R"(C:\Users\u1\AppData\Roaming)"},
       55,
       95},
  };
  EXPECT_EQ(targets, expected);
}

// With no temp variable the user's local Temp takes its place, so that folder is listed twice. An
// empty Windows folder drops the system Temp entry altogether, leaving three folders instead of
// four.
TEST(ScanTargets, TheWindowsTempIsInTheFolderTheSystemNames) {
  EXPECT_EQ(windows_scan_folders(kHome, std::nullopt, R"(D:\WINNT)").temp,
            (std::vector<std::string>{R"(C:\Users\u1\AppData\Local\Temp)",
                                      R"(C:\Users\u1\AppData\Local\Temp)", R"(D:\WINNT\Temp)",
                                      R"(C:\Users\u1\AppData\Local\Microsoft\Windows\INetCache)"}));
  // No guess when the system cannot say.
  EXPECT_EQ(windows_scan_folders(kHome, R"(D:\tmp)", "").temp,
            (std::vector<std::string>{R"(D:\tmp)", R"(C:\Users\u1\AppData\Local\Temp)",
                                      R"(C:\Users\u1\AppData\Local\Microsoft\Windows\INetCache)"}));
}

// The quick scan takes the same folders as the full one but spreads four categories over 0-95,
// with the largest share, 35-95, going to the temporary files.
TEST(ScanTargets, WindowsQuickScanIsTheFourCategoryTable) {
  const auto folders = windows_scan_folders(kHome, R"(D:\tmp)", kWindows);
  const std::vector<ScanTarget> expected = {
      {"Junk (Recycle Bin)", {}, 0, 5},
      {"Downloads", {R"(C:\Users\u1\Downloads)"}, 5, 25},
      {"Desktop", {R"(C:\Users\u1\Desktop)"}, 25, 35},
      {"Temp Files", folders.temp, 35, 95},
  };
  EXPECT_EQ(quick_scan_targets(folders), expected);
  // Local\Temp lies inside AppData\Local, which the full scan covers as application data, so it is
  // excluded there and its files are not listed under both categories.
  EXPECT_EQ(folders.app_data_excluded,
            std::vector<std::string>{R"(C:\Users\u1\AppData\Local\Temp)"});
}

// The byte 0xFF makes the second value invalid text, and it is treated just like a missing one.
// The list keeps its four entries with the local Temp in both of the first places.
TEST(ScanTargets, WindowsTempVariableUnsetOrNotUnicodeNamesTheLocalTempTwice) {
  const std::string local_temp = R"(C:\Users\u1\AppData\Local\Temp)";
  for (const auto& temp :
       {std::optional<std::string_view>(), std::optional<std::string_view>("D:\\\xff")}) {
    const auto folders = windows_scan_folders(kHome, temp, kWindows);
    ASSERT_EQ(folders.temp.size(), 4u);
    EXPECT_EQ(folders.temp[0], local_temp);
    EXPECT_EQ(folders.temp[1], local_temp);
  }
  // A value ending in a backslash is carried as it is.
  EXPECT_EQ(windows_scan_folders(kHome, "D:\\tmp\\", kWindows).temp[0], "D:\\tmp\\");
}

TEST(ScanTargets, FreedesktopFoldersComeFromTheHomesKnownFolders) {
  if (platform::folder_layout() != platform::FolderLayout::Freedesktop)
    GTEST_SKIP() << "the freedesktop layout is the Linux backend's";
  testing::TempDir dir;
  testing::IsolatedFolders isolated(dir.path());
  testing::ScopedEnv env;
  // Only the download folder is given by a variable; the other folders fall back to their usual
  // names under the isolated home.
  env.set("XDG_DOWNLOAD_DIR", (dir.path() / "dl").string());
  const auto folders = current_scan_folders();
  ASSERT_TRUE(folders) << folders.error();
  const auto home = isolated.home().string();
  EXPECT_EQ(folders->downloads, (dir.path() / "dl").string());
  EXPECT_EQ(folders->desktop, home + "/Desktop");
  EXPECT_EQ(folders->documents, home + "/Documents");
  EXPECT_EQ(folders->music, home + "/Music");
  EXPECT_EQ(folders->videos, home + "/Videos");
  const std::vector<std::string> temp{isolated.temp().string(), home + "/.cache"};
  EXPECT_EQ(folders->temp, temp);
  EXPECT_EQ(folders->app_data, (std::vector<std::string>{isolated.data_home().string(),
                                                         isolated.config_home().string()}));
  // The cache folder and the temp folder belong to Temp Files, and Trash sits inside the data home
  // that this category scans, so all three are left out of it.
  EXPECT_EQ(folders->app_data_excluded,
            (std::vector<std::string>{temp[0], temp[1], isolated.data_home().string() + "/Trash"}));
}

}  // namespace
}  // namespace tovra::files
