// "Temp Files" on this backend, where a file in use can be deleted: the real scanner offers only
// the user's own regular files left unchanged for a day, never lock, pid or socket files.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include "files/scan_runner.hpp"
#include "files/scan_test_support.hpp"

namespace tovra::files {
namespace {

using namespace testing_support;

// A Unix socket bound at `path`, left as a socket entry in the folder.
void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::copy_n(path.c_str(), path.string().size(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(TempFilesOnThisSystem, OnlyTheUsersOwnRegularFilesLeftUnchangedForADay) {
  PythonOnPath python;
  python.real();
  testing::TempDir tree;
  const auto root = tree.path() / "t";
  for (const char* name : {"old.tmp", "deep/er/old.log"}) write_settled_file(root / name, "x");
  testing::write_file(root / "fresh.tmp", "x");
  for (const char* name : {".X57-lock", "postmaster.pid", "app.lock", "db/LOCK", "x.lck",
                           "run/daemon_pid", "lockfile"})
    write_settled_file(root / name, "1");
  make_socket(root / "s");
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  const bool can_give_away = ::geteuid() == 0;
  if (can_give_away) {
    write_settled_file(root / "theirs.tmp", "x");
    ASSERT_EQ(::lchown((root / "theirs.tmp").c_str(), 65534, 65534), 0);
  }

  Events events;
  const auto found =
      run_python_category_scan(events.sink(), package_dir(), {root.string()}, "Temp Files", 7, 15);
  ASSERT_TRUE(found) << found.error();
  std::vector<std::string> names;
  for (const auto& f : found->files) names.push_back(f.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"old.log", "old.tmp"}));

  // Other categories list every regular file as before.
  const auto downloads =
      run_python_category_scan(events.sink(), package_dir(), {root.string()}, "Downloads", 2, 5);
  ASSERT_TRUE(downloads) << downloads.error();
  EXPECT_EQ(downloads->files.size(), can_give_away ? 11u : 10u);
}

}  // namespace
}  // namespace tovra::files
