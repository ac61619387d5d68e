#include "apps/dir_size.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/file_helpers.hpp"
#include "support/temp_env.hpp"

namespace tovra::apps {
namespace {

namespace fs = std::filesystem;

void make_sized_file(const fs::path& path, std::uintmax_t size) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, "");
  fs::resize_file(path, size);
}

TEST(DirSizeCapped, SumsFilesInKilobytesAndAnswersZeroForWhatCannotBeWalked) {
  testing::TempDir temp;
  make_sized_file(temp / "app/a.bin", 1000);
  make_sized_file(temp / "app/sub/b.bin", 1000);
  make_sized_file(temp / "app/sub/deeper/c.bin", 100);
  fs::create_directories(temp / "app/empty");
  make_sized_file(temp / "lone.bin", 4096);

  const struct {
    std::string path;
    std::uint64_t kb;
  } cases[] = {
      {(temp / "app").string(), 2},  // 2100 bytes, rounded down
      {"  " + (temp / "app").string() + "\t", 2},
      {(temp / "app/empty").string(), 0},
      {(temp / "missing").string(), 0},
      {(temp / "lone.bin").string(), 0},  // a file is not a folder to list
      {"", 0},
      {"   ", 0},
  };
  FolderSizeCache cache;
  for (const auto& c : cases) {
    EXPECT_EQ(dir_size_capped(c.path), c.kb) << c.path;
    EXPECT_EQ(cache.dir_size_capped(c.path), c.kb) << c.path;
  }
}

TEST(DirSizeCapped, NeverFollowsALinkInsideTheTreeButFollowsTheTreeItself) {
  testing::TempDir temp;
  make_sized_file(temp / "big/huge.bin", 50 * 1024 * 1024);
  make_sized_file(temp / "app/own.bin", 2048);
  if (!testing::make_symlink(temp / "big", temp / "app/linked-folder"))
    GTEST_SKIP() << testing::kNoSymlinks;
  fs::create_symlink(temp / "big/huge.bin", temp / "app/linked-file.bin");
  fs::create_symlink(temp / "app", temp / "app/loop");
  fs::create_symlink(temp / "app", temp / "app-link");

  EXPECT_EQ(dir_size_capped((temp / "app").string()), 2u);
  EXPECT_EQ(dir_size_capped((temp / "app-link").string()), 2u);
  FolderSizeCache cache;
  EXPECT_EQ(cache.dir_size_capped((temp / "app").string()), 2u);
  EXPECT_EQ(cache.dir_size_capped((temp / "app").string()), 2u);
}

// 250 folders of 1,000 files of 1 KB each: 250,250 entries. The walk stops at the 200,001st
// entry whatever the listing order, having seen the 250 folders and 199,750 files.
TEST(DirSizeCapped, AHugeTreeGivesThePartialTotalOfTheFirstEntries) {
  testing::TempDir temp;
  const auto root = temp / "huge";
  for (int d = 0; d < 250; ++d) {
    const auto folder = root / ("d" + std::to_string(d));
    make_sized_file(folder / "f0", 1024);
    // Hard links are cheap entries that each list with the file's size.
    for (int f = 1; f < 1000; ++f)
      fs::create_hard_link(folder / "f0", folder / ("f" + std::to_string(f)));
  }
  EXPECT_EQ(dir_size_capped(root.string()), 199'750u);

  // Remembered folders give the same partial total, the one that crosses the cap listed again.
  FolderSizeCache cache;
  EXPECT_EQ(cache.dir_size_capped(root.string()), 199'750u);
  EXPECT_EQ(cache.dir_size_capped(root.string()), 199'750u);
  EXPECT_GT(cache.counts().folders_reused, 0u);
}

TEST(FolderSizeCache, SeesAddedFilesAndForgetsFoldersNoLongerWalked) {
  testing::TempDir temp;
  make_sized_file(temp / "app/a.bin", 1024);
  make_sized_file(temp / "other/b.bin", 1024);
  FolderSizeCache cache;
  EXPECT_EQ(cache.dir_size_capped((temp / "app").string()), 1u);
  EXPECT_EQ(cache.dir_size_capped((temp / "other").string()), 1u);
  cache.end_round();

  make_sized_file(temp / "app/sub/c.bin", 2048);
  EXPECT_EQ(cache.dir_size_capped((temp / "app").string()), 3u);
  cache.end_round();
  cache.end_round();  // "other" was not walked in the last two rounds

  const auto listed = cache.counts().folders_listed;
  EXPECT_EQ(cache.dir_size_capped((temp / "other").string()), 1u);
  EXPECT_EQ(cache.counts().folders_listed, listed + 1);  // listed afresh
}

}  // namespace
}  // namespace tovra::apps
