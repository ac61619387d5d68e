#include <gtest/gtest.h>

#include <chrono>

#include "platform/file_metadata.hpp"
#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileMetadata, ReadsSizeWholeSecondsAndAttributesOfTheEntryItself) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "data.bin";
  testing::write_file(file, "12345");
  const auto at = std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000)) +
                  std::chrono::milliseconds(900);
  fs::last_write_time(file, std::chrono::file_clock::from_sys(at));
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "link");

  const auto m = read_file_metadata(file);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 5u);
  EXPECT_EQ(m->modified_unix, 1'700'000'000);
  EXPECT_EQ(read_file_attributes(file), 0u) << "an ordinary Linux file has no Windows attributes";
  // A dangling link still has metadata of its own.
  EXPECT_TRUE(read_file_metadata(dir.path() / "link"));
  EXPECT_EQ(read_file_attributes(dir.path() / "link"), 0u);
  EXPECT_FALSE(read_file_metadata(dir.path() / "missing"));
  EXPECT_FALSE(read_file_attributes(dir.path() / "missing"));
}

}  // namespace
}  // namespace tovra::platform
