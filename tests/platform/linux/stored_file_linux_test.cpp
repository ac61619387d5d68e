// What may stand at a stored file's path on this system: a FIFO must not block the reader, a
// device must not be read without end, and files of /proc, which report no size, still read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "platform/stored_file.hpp"
#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

namespace fs = std::filesystem;

TEST(StoredFileLinux, RefusesAFifoAndDevicesAtOnce) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  const auto started = std::chrono::steady_clock::now();
  for (const auto& path : {dir / "fifo", dir / "zero", fs::path("/dev/null")}) {
    const auto read = read_stored_file(path, 1 << 20);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error().fault, StoredFileFault::NotRegular) << path;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(StoredFileLinux, HoldsTheLimitForFilesThatReportNoSize) {
  const auto whole = read_stored_file("/proc/self/status", 1 << 20);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_NE(whole->find("Name:"), std::string::npos);
  const auto cut = read_stored_file("/proc/self/status", 16);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().fault, StoredFileFault::TooLarge);
}

}  // namespace
}  // namespace tovra::platform
