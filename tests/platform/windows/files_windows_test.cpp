// The Windows file services against real files in a temporary folder: listing, metadata and
// creation times, whole-file replacement and its lock, removal and the bin's refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/environment.hpp"
#include "platform/file_creation_time.hpp"
#include "platform/file_metadata.hpp"
#include "platform/file_replace.hpp"
#include "platform/folder_listing.hpp"
#include "platform/recycle_bin.hpp"
#include "platform/utf8_path.hpp"
#include "support/file_helpers.hpp"
#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

// 100 ns units since 1601 of a Unix time.
FILETIME file_time(std::int64_t unix_seconds) {
  // The added constant is the distance from 1601 to 1970 in 100 ns units. For -1 second the sum is
  // 116444735990000000, still positive, so times shortly before 1970 survive the cast; the value
  // is then split into its low and high 32 bits.
  const auto value = static_cast<std::uint64_t>(unix_seconds * 10000000 + 116444736000000000);
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(value >> 32)};
}

// The last access time is left alone by passing null for it. A failed ASSERT here returns from
// this helper only, and the calling test runs on.
void set_times(const fs::path& path, std::int64_t created, std::int64_t written) {
  const HANDLE handle =
      ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // Creation and last write are separate arguments, so a test can tell which of the two a function
  // reads.
  const FILETIME c = file_time(created), w = file_time(written);
  EXPECT_TRUE(::SetFileTime(handle, &c, nullptr, &w));
  ::CloseHandle(handle);
}

void make_read_only(const fs::path& path) {
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
}

TEST(WindowsFolderListing, KindsAndSizesInOnePass) {
  testing::TempDir dir;
  testing::write_file(dir / "five.txt", "12345");
  // The name is given as UTF-8 bytes, and the listing must hand back the same bytes although
  // Windows stores it as UTF-16.
  testing::write_file(dir.path() / path_from_utf8("caf\xC3\xA9.bin"), "");
  fs::create_directory(dir / "sub");
  std::vector<std::tuple<std::string, FolderEntryKind, std::uint64_t>> seen;
  EXPECT_TRUE(list_folder(dir.path(), [&](const FolderEntry& e) {
    seen.emplace_back(std::string(e.name), e.kind, e.size);
    return true;
  }));
  EXPECT_THAT(seen, UnorderedElementsAre(std::tuple("five.txt", FolderEntryKind::File, 5u),
                                         std::tuple("caf\xC3\xA9.bin", FolderEntryKind::File, 0u),
                                         std::tuple("sub", FolderEntryKind::Folder, 0u)));
  // An empty folder is a success without entries, whereas a missing one is a failure.
  EXPECT_TRUE(list_folder(dir / "sub", [](const FolderEntry&) { return true; }));
  EXPECT_FALSE(list_folder(dir / "missing", [](const FolderEntry&) { return true; }));
  // A search pattern would list every entry it matches instead of one folder.
  int visited = 0;
  // The pattern would match the folder "sub". The callback counts its calls, which shows that the
  // refusal comes before any entry is passed on.
  EXPECT_FALSE(list_folder(dir / "su?", [&](const FolderEntry&) { return ++visited, true; }));
  EXPECT_EQ(visited, 0);
}

TEST(WindowsFileTimes, MetadataAndCreationTimeInWholeSeconds) {
  testing::TempDir dir;
  const fs::path file = dir / "dated.txt";
  testing::write_file(file, "abc");
  // Creation lies 3600 s before the last write, so a mix-up of the two times would show.
  set_times(file, 1709677800, 1709681400);
  const auto meta = read_file_metadata(file);
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->size, 3u);
  EXPECT_EQ(meta->modified_unix, 1709681400);
  // NTFS keeps the creation time; where the file system keeps none (wine's Unix folders), the
  // last write stands in.
  EXPECT_THAT(file_creation_time(file),
              ::testing::AnyOf(std::chrono::sys_seconds(std::chrono::seconds(1709677800)),
                               std::chrono::sys_seconds(std::chrono::seconds(1709681400))));
  // Before 1970 the seconds round down, towards the past.
  set_times(file, -1, -1);
  // One second before 1970 is -10000000 units from the Unix epoch; the difference has to be taken
  // as signed, or it would wrap to a huge number.
  EXPECT_EQ(read_file_metadata(file)->modified_unix, -1);

  // The stamp is compared only for change; its value and unit are not relied on here.
  const auto before = modification_stamp(file);
  set_times(file, 1709677800, 1709681401);
  EXPECT_NE(modification_stamp(file), before);
  EXPECT_FALSE(read_file_metadata(dir / "missing"));
  EXPECT_FALSE(file_creation_time(dir / "missing"));
  EXPECT_FALSE(modification_stamp(dir / "missing"));
}

TEST(WindowsFileReplace, ReplacesWholeAndRefusesReadOnlyFiles) {
  testing::TempDir dir;
  const fs::path file = dir / "record.json";
  // The first call creates the file and the second replaces an existing one, so both ways are
  // covered.
  ASSERT_TRUE(replace_file_contents(file, "first"));
  ASSERT_TRUE(replace_file_contents(file, "second, longer"));
  EXPECT_EQ(testing::read_file(file), "second, longer");

  const fs::path locked = dir / "locked.json";
  testing::write_file(locked, "keep");
  make_read_only(locked);
  // The refusal must come before the old contents are touched: the file still reads "keep"
  // afterwards.
  EXPECT_FALSE(replace_file_contents(locked, "lost"));
  EXPECT_EQ(testing::read_file(locked), "keep");
  ::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
  // No temporary file is left behind, written or refused.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_THAT(names, UnorderedElementsAre("record.json", "locked.json"));
}

TEST(WindowsFileLock, ASecondHolderWaitsForTheFirst) {
  testing::TempDir dir;
  const fs::path lock_path = dir / "state.lock";
  auto first = ExclusiveFileLock::acquire(lock_path);
  ASSERT_TRUE(first) << first.error();
  std::atomic<bool> second_held{false};
  std::thread other([&] {
    // The flag is set only after acquire returns, so it stays false for as long as the second
    // holder is blocked.
    auto second = ExclusiveFileLock::acquire(lock_path);
    second_held = second.has_value();
  });
  // Gives the second thread time to reach the lock. A thread that starts late cannot fail the
  // check, as the flag is still false then.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(second_held.load());
  { auto released = std::move(*first); }
  // The lock was moved into a local that has just gone out of scope, which frees it and lets the
  // thread finish. Checks between the thread's start and this join must not return early, since
  // destroying a joinable std::thread ends the program.
  other.join();
  EXPECT_TRUE(second_held.load());
}

TEST(WindowsRemoval, ReadOnlyFilesGoFoldersAndNulPathsStay) {
  testing::TempDir dir;
  const fs::path read_only = dir / "ro.txt";
  testing::write_file(read_only, "x");
  make_read_only(read_only);
  // Windows refuses to delete a file marked read-only, so the function has to get past that
  // attribute.
  EXPECT_TRUE(remove_single_file(read_only));
  EXPECT_FALSE(fs::exists(read_only));

  fs::create_directory(dir / "folder");
  // A folder is refused even when empty; whole folders are the business of remove_folder_tree.
  EXPECT_FALSE(remove_single_file(dir / "folder"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));

  // The call would stop at the NUL and take the file named by what comes before it.
  testing::write_file(dir / "keep", "x");
  std::wstring with_nul = (dir / "keep").native();
  // The length of 5 is given because a string built from the bare pointer would stop at the
  // leading NUL and append nothing.
  with_nul += std::wstring(L"\0.txt", 5);
  EXPECT_FALSE(remove_single_file(fs::path(with_nul)));
  EXPECT_FALSE(move_to_recycle_bin(fs::path(with_nul)));
  EXPECT_TRUE(fs::exists(dir / "keep"));
  EXPECT_FALSE(remove_single_file(dir / "missing"));
}

TEST(WindowsRemoval, AFolderTreeGoesWithItsLinksButNotWhatTheyPointTo) {
  testing::TempDir dir;
  testing::write_file(dir / "outside" / "precious.txt", "keep");
  testing::write_file(dir / "item" / "a.txt", "1");
  testing::write_file(dir / "item" / "sub" / "b.txt", "22");
  // Windows may deny the right to create symbolic links, and without one this test has nothing to
  // show.
  if (!testing::make_symlink(dir / "outside", dir / "item" / "sub" / "link"))
    GTEST_SKIP() << testing::kNoSymlinks;
  EXPECT_EQ(entry_kind(dir / "item" / "sub" / "link"), FolderEntryKind::Link);
  // The sizes count the files inside, never what a link reaches.
  EXPECT_EQ(folder_tree_size(dir / "item"), 3u);
  EXPECT_EQ(resolve_links(dir / "item" / "sub" / "link" / "precious.txt"),
            resolve_links(dir / "outside" / "precious.txt"));
  // The link has to be removed as a link. Descending into it would delete the file outside, which
  // the last check reads back.
  ASSERT_TRUE(remove_folder_tree(dir / "item"));
  EXPECT_FALSE(fs::exists(dir / "item"));
  EXPECT_EQ(testing::read_file(dir / "outside" / "precious.txt"), "keep");
}

TEST(WindowsRecycleBin, RefusesWhatWouldWidenTheMove) {
  testing::TempDir dir;
  testing::write_file(dir / "a1.txt", "x");
  testing::write_file(dir / "a2.txt", "x");
  // The shell reads wildcards in its list of paths.
  EXPECT_FALSE(move_to_recycle_bin(dir / "a*.txt"));
  // Either pattern would match both a1.txt and a2.txt, so one call could move two files.
  EXPECT_FALSE(move_to_recycle_bin(dir / "a?.txt"));
  // A bare relative name is refused as well, although dir does hold a file called a1.txt.
  EXPECT_FALSE(move_to_recycle_bin(fs::path(L"a1.txt")));
  EXPECT_TRUE(fs::exists(dir / "a1.txt"));
  EXPECT_TRUE(fs::exists(dir / "a2.txt"));
  EXPECT_FALSE(move_to_recycle_bin(dir / "missing.txt"));
  // The bin itself is turned down with a message of its own, compared word for word.
  const auto in_bin = move_to_recycle_bin(L"C:\\$Recycle.Bin");
  ASSERT_FALSE(in_bin);
  EXPECT_EQ(in_bin.error(), "already in the recycle bin");
}

TEST(WindowsRecycleBin, MovesAFileAndAFolderOutOfTheirPlace) {
  // Wine keeps its bin in the freedesktop trash of the data home, which the wine run points into
  // its scratch folder; elsewhere this would fill the user's own bin.
  if (!core::environment_variable("XDG_DATA_HOME"))
    GTEST_SKIP() << "only where the bin lies in a sandbox (the wine run sets XDG_DATA_HOME)";
  testing::TempDir dir;
  testing::write_file(dir / "old.txt", "x");
  testing::write_file(dir / "old folder" / "inner.txt", "y");
  testing::write_file(dir / "stays.txt", "z");
  EXPECT_TRUE(move_to_recycle_bin(dir / "old.txt"));
  // The folder is named with a trailing backslash and must still be moved, contents included.
  EXPECT_TRUE(move_to_recycle_bin(dir / "old folder\\"));
  EXPECT_FALSE(fs::exists(dir / "old.txt"));
  EXPECT_FALSE(fs::exists(dir / "old folder"));
  EXPECT_TRUE(fs::exists(dir / "stays.txt"));
}

}  // namespace
}  // namespace tovra::platform
