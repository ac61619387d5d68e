/*
 * Turns UTF-8 text into a path and back again, using names outside ASCII, and checks the outcome
 * against the standard library's view and a name listed from disk.
 */
#include "platform/utf8_path.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

TEST(Utf8Path, NamesTheFileItsTextSpells) {
  testing::TempDir dir;
  const std::string folder = utf8_from_path(dir.path());
  const std::string text = folder + "/Jos\u00e9/r\u00e9sum\u00e9 \u2603.txt";
  const auto path = path_from_utf8(text);
  // The standard library's own UTF-8 view of the path agrees, name by name.
  EXPECT_TRUE(path.filename().u8string() == u8"r\u00e9sum\u00e9 \u2603.txt");
  EXPECT_TRUE(path.parent_path().filename().u8string() == u8"Jos\u00e9");
  EXPECT_EQ(utf8_from_path(path), text);

  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "x";
  // The new folder holds just this one file, so its first entry is the name as the file system
  // stored it.
  const auto listed = std::filesystem::directory_iterator(path.parent_path())->path();
  EXPECT_EQ(utf8_from_path(listed.filename()), "r\u00e9sum\u00e9 \u2603.txt");
}

}  // namespace
}  // namespace tovra::platform
