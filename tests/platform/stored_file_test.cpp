// Reading a stored file whole: regular files only, within the caller's limit.
#include "platform/stored_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the bytes are on file before the
// test reads them. Binary mode keeps Windows from widening line ends, which would upset the exact
// limits.
void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(StoredFile, ReadsARegularFileUpToItsLimit) {
  testing::TempDir dir;
  write(dir / "record.json", "{\"a\":1}");
  // The text is exactly 7 bytes long, so a limit equal to the size still admits the file.
  EXPECT_EQ(read_stored_file(dir / "record.json", 7).value(), "{\"a\":1}");
  write(dir / "empty", "");
  // An empty file fits even a limit of 0 and yields an empty string, not a fault.
  EXPECT_EQ(read_stored_file(dir / "empty", 0).value(), "");
}

TEST(StoredFile, NamesWhyAFileIsNotRead) {
  testing::TempDir dir;
  write(dir / "eight", "12345678");
  fs::create_directory(dir / "folder");
  // A huge file costs nothing to make sparse and must cost nothing to refuse.
  { std::ofstream(dir / "huge", std::ios::binary).put('x'); }
  // Grows the one-byte file to 1 GiB, 1024 times the limit its case allows.
  fs::resize_file(dir / "huge", std::uint64_t{1} << 30);
  const struct {
    fs::path path;
    std::uint64_t limit;
    StoredFileFault fault;
    std::string message;  // empty: the system's own words
  } cases[] = {
      {dir / "missing", 100, StoredFileFault::Missing, ""},
      {dir / "missing" / "below", 100, StoredFileFault::Missing, ""},
      {dir / "folder", 100, StoredFileFault::NotRegular, "not a regular file"},
      {dir / "eight", 7, StoredFileFault::TooLarge, "larger than 7 bytes"},
      {dir / "huge", 1 << 20, StoredFileFault::TooLarge, "larger than 1048576 bytes"},
  };
  // Each failure message names the path, since all cases share one loop.
  for (const auto& c : cases) {
    const auto read = read_stored_file(c.path, c.limit);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().fault, c.fault) << c.path;
    if (c.message.empty())
      EXPECT_FALSE(read.error().message.empty()) << c.path;
    else
      EXPECT_EQ(read.error().message, c.message) << c.path;
  }
}

}  // namespace
}  // namespace tovra::platform
