// The recycle bin on this backend: the freedesktop home trash, under temporary homes. Moving,
// listing, deleting for good and emptying one item.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/clock.hpp"
#include "files/file_removal.hpp"
#include "files/recycle_bin.hpp"
#include "support/temp_env.hpp"

namespace tovra::files {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Each test gets a fresh temporary folder with its own home, data and config folders, so the
// removal calls under test work on a trash that starts out missing and nothing carries over from
// one test to the next.
class Trash : public ::testing::Test {
 protected:
  fs::path trash() const { return folders.data_home() / "Trash"; }
  // Sorted by path because a directory is read in no fixed order and the tests index the result.
  // The comparison is bytewise, so "Old stuff" comes before "report.txt".
  std::vector<FileInfo> listed() const {
    auto infos = list_recycle_bin_items();
    std::sort(infos.begin(), infos.end(),
              [](const FileInfo& a, const FileInfo& b) { return a.path < b.path; });
    return infos;
  }
  // The error code keeps a missing folder from throwing: the iterator is then already at its end
  // and the result is an empty list, the same as for an empty folder.
  std::vector<std::string> names_in(const fs::path& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Looks at the entry itself without following links, so a dangling link still counts as there.
  // Tests can therefore tell a removed link from one whose target is gone.
  static bool there(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
  }
  // Returns the absolute path as text, the form the removal calls take; they refuse relative
  // paths. The name may include folders, as in "a/notes.txt".
  std::string home_file(const std::string& name, const std::string& content = "data") const {
    write_file(folders.home() / name, content);
    return (folders.home() / name).string();
  }

  // The order of these two members matters: the folders are built from the path of dir, and being
  // declared later they are destroyed before the temporary folder goes.
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
};

// One batch mixes good and bad paths: a failure is reported for its own path and does not stop the
// ones after it.
TEST_F(Trash, MovesFilesAndFoldersWithTheirOriginAndFailsPerPath) {
  // 1709677800 is 22:30 UTC on 5 March 2024. With the two-hour offset local time is 00:30 on 6
  // March, so a record written in UTC would show the wrong day as well as the wrong hour.
  const auto clock = std::make_shared<core::FakeClock>(1709677800, std::chrono::hours(2));
  const auto previous = core::set_clock(clock);
  const std::string file = home_file("report.txt", "12345");
  const std::string folder = (folders.home() / "Old stuff").string();
  write_file(fs::path(folder) / "inner" / "a.bin", std::string(7, 'a'));
  write_file(fs::path(folder) / "b.bin", std::string(3, 'b'));
  const std::string missing = (folders.home() / "missing.txt").string();

  // Only the file and the folder can move. The folder is passed with a trailing slash, which must
  // not end up in its entry name or its record.
  const auto failures = trash_paths({file, missing, folder + "/", "relative.txt", "", "/"});
  // The former clock is put back before the first assertion, since a failing ASSERT leaves the
  // test at once and the fake clock would stay set for later tests.
  core::set_clock(previous);

  // Failures keep the order of the input and begin with the path as it was given, so the empty
  // path yields a message that starts with the colon.
  ASSERT_EQ(failures.size(), 4u);
  EXPECT_EQ(failures[0], missing + ": No such file or directory");
  EXPECT_EQ(failures[1], "relative.txt: not an absolute path");
  EXPECT_EQ(failures[2], ": not an absolute path");
  // Only the path prefix is compared here; the reason given for the root is left open.
  EXPECT_EQ(failures[3].substr(0, 3), "/: ");
  EXPECT_FALSE(there(file));
  EXPECT_FALSE(there(folder));
  EXPECT_EQ(names_in(trash() / "files"), (std::vector<std::string>{"Old stuff", "report.txt"}));
  EXPECT_EQ(read_file(trash() / "files" / "report.txt"), "12345");
  // Local time of the deletion, as the trash records it.
  EXPECT_EQ(read_file(trash() / "info" / "report.txt.trashinfo"),
            "[Trash Info]\nPath=" + file + "\nDeletionDate=2024-03-06T00:30:00\n");
  // Compares just the first two lines, leaving out the date: "[Trash Info]", "Path=" and two
  // newlines make 19 characters, and the space written as %20 is two longer than in the folder
  // path.
  EXPECT_EQ(read_file(trash() / "info" / "Old stuff.trashinfo").substr(0, 19 + folder.size() + 2),
            "[Trash Info]\nPath=" + (folders.home() / "Old%20stuff").string() + "\n");

  const auto infos = listed();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].path, (trash() / "files" / "Old stuff").string());
  EXPECT_EQ(infos[0].name, "Old stuff");
  // A folder's size is the sum of the files at every depth: 7 bytes in inner/a.bin and 3 in b.bin.
  EXPECT_EQ(infos[0].size, 10u);
  EXPECT_EQ(infos[1].name, "report.txt");
  EXPECT_EQ(infos[1].size, 5u);
  EXPECT_TRUE(infos[1].last_modified.has_value());
}

// A name is free only if no entry in "files" holds it, whether or not a record exists. The second
// file becomes notes.txt.2, and the third skips the leftover .3 and becomes notes.txt.4.
TEST_F(Trash, SameNamesGetTheirOwnEntriesAndNothingInTheTrashIsReplaced) {
  const std::string first = home_file("a/notes.txt", "first");
  const std::string second = home_file("b/notes.txt", "second");
  // A leftover entry without its record must survive.
  write_file(trash() / "files" / "notes.txt.3", "leftover");
  ASSERT_TRUE(trash_paths({first}).empty());
  ASSERT_TRUE(trash_paths({second}).empty());
  const std::string third = home_file("c/notes.txt", "third");
  ASSERT_TRUE(trash_paths({third}).empty());

  EXPECT_EQ(read_file(trash() / "files" / "notes.txt"), "first");
  EXPECT_EQ(read_file(trash() / "files" / "notes.txt.2"), "second");
  EXPECT_EQ(read_file(trash() / "files" / "notes.txt.3"), "leftover");
  EXPECT_EQ(read_file(trash() / "files" / "notes.txt.4"), "third");
  // No record appears for the leftover. Digits sort before letters, which puts the plain
  // "notes.txt.trashinfo" last.
  EXPECT_EQ(names_in(trash() / "info"),
            (std::vector<std::string>{"notes.txt.2.trashinfo", "notes.txt.4.trashinfo",
                                      "notes.txt.trashinfo"}));
  std::vector<std::string> names;
  for (const auto& info : listed()) names.push_back(info.name);
  // In path order: entries with a record show the former name without its number, while the
  // leftover .3 has no record and shows its entry name.
  EXPECT_EQ(names,
            (std::vector<std::string>{"notes.txt", "notes.txt", "notes.txt.3", "notes.txt"}));
}

// The record keeps the exact bytes of the path, percent-encoded, while the entry name must be
// valid UTF-8. The byte FF is therefore %FF in the record but the replacement character EF BF BD
// in the entry name.
TEST_F(Trash, OddNamesAreRecordedExactlyAndListedAsText) {
  const std::string spaced = home_file("50% off & more.txt");
  const std::string invalid = home_file("bad\xFF.txt");
  ASSERT_TRUE(trash_paths({spaced, invalid}).empty());
  EXPECT_NE(read_file(trash() / "info" / "50% off & more.txt.trashinfo")
                .find("/50%25%20off%20%26%20more.txt\n"),
            std::string::npos);
  EXPECT_NE(read_file(trash() / "info" / "bad\xEF\xBF\xBD.txt.trashinfo").find("/bad%FF.txt\n"),
            std::string::npos);

  const auto infos = listed();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].name, "50% off & more.txt");
  // The entry's own name is valid text, so the listed path leads back to it.
  EXPECT_EQ(infos[1].name, "bad\xEF\xBF\xBD.txt");
  EXPECT_EQ(infos[1].path, (trash() / "files" / "bad\xEF\xBF\xBD.txt").string());
  // A listed path can be handed straight back for removal, even though the file's former name was
  // not valid text.
  EXPECT_TRUE(remove_recycle_bin_item(infos[1].path));
  EXPECT_EQ(listed().size(), 1u);
}

// A Path line counts only under the "[Trash Info]" heading. bad-record.txt has none there and
// falls back to its entry name; good ignores the one under "[Other]", tolerates CRLF line ends and
// decodes %20. The dangling link is left out of the list.
TEST_F(Trash, ListingFallsBackToTheEntryNameAndSkipsWhatItCannotRead) {
  write_file(trash() / "files" / "no-record.txt", "1");
  write_file(trash() / "files" / "bad-record.txt", "22");
  write_file(trash() / "info" / "bad-record.txt.trashinfo", "garbage\nPath=/x/not-in-group\n");
  write_file(trash() / "files" / "good", "333");
  write_file(trash() / "info" / "good.trashinfo",
             "[Other]\nPath=/wrong\n[Trash Info]\r\nPath=/home/u/Docs/good%20one.txt\r\n");
  fs::create_symlink(dir / "gone", trash() / "files" / "dangling");
  const auto infos = listed();
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0].name, "bad-record.txt");
  EXPECT_EQ(infos[1].name, "good one.txt");
  EXPECT_EQ(infos[1].size, 3u);
  EXPECT_EQ(infos[2].name, "no-record.txt");
}

// A trash that was never created is an empty list, not an error.
TEST_F(Trash, NoTrashFolderListsNothing) {
  EXPECT_TRUE(list_recycle_bin_items().empty());
}

TEST_F(Trash, DeletePermanentlyRemovesFilesAndLinksButNeverFolders) {
  const std::string file = home_file("a.txt");
  const std::string read_only = home_file("ro.txt");
  // Deleting a file needs write permission on its folder, not on the file, so a read-only file
  // must go like the others.
  fs::permissions(read_only, fs::perms::owner_read);
  const std::string target = home_file("target.txt");
  const std::string link = (folders.home() / "link").string();
  fs::create_symlink(target, link);
  const std::string folder = (folders.home() / "keep").string();
  write_file(fs::path(folder) / "inside.txt", "x");
  const std::string empty_folder = (folders.home() / "empty").string();
  fs::create_directory(empty_folder);
  const std::string missing = (folders.home() / "missing").string();

  EXPECT_TRUE(remove_paths({}).empty());
  // Three of the seven paths go: file, read_only and link. Folders are refused even when empty, so
  // a caller cannot lose a tree through this function.
  const auto failures =
      remove_paths({file, folder, read_only, "a.txt", link, empty_folder, missing});
  EXPECT_EQ(failures,
            (std::vector<std::string>{folder + ": Is a directory", "a.txt: not an absolute path",
                                      empty_folder + ": Is a directory",
                                      missing + ": No such file or directory"}));
  EXPECT_FALSE(there(file));
  EXPECT_FALSE(there(read_only));
  EXPECT_FALSE(there(link));
  // Removing the link must leave the file it points to.
  EXPECT_TRUE(there(target));
  EXPECT_TRUE(there(fs::path(folder) / "inside.txt"));
  EXPECT_TRUE(there(empty_folder));
}

TEST_F(Trash, EmptyingRemovesAnItemWithItsRecord) {
  const std::string file = home_file("a.txt");
  const std::string folder = (folders.home() / "dir").string();
  write_file(fs::path(folder) / "sub" / "x", "x");
  const std::string precious = home_file("precious.txt");
  // The link sits two levels down in the folder item, so a recursive delete that followed links
  // would destroy precious.txt.
  fs::create_symlink(precious, fs::path(folder) / "sub" / "link-out");
  const std::string orphan = home_file("orphan.txt");
  ASSERT_TRUE(trash_paths({file, folder, orphan}).empty());
  // Takes away the record by hand to leave an entry that only "files" knows about.
  fs::remove(trash() / "info" / "orphan.txt.trashinfo");

  EXPECT_TRUE(remove_recycle_bin_item((trash() / "files" / "a.txt").string()));
  // A trailing slash still names the item itself, and a folder item is removed with its contents.
  EXPECT_TRUE(remove_recycle_bin_item((trash() / "files" / "dir").string() + "/"));
  // An item whose record is already gone.
  EXPECT_TRUE(remove_recycle_bin_item((trash() / "files" / "orphan.txt").string()));
  EXPECT_TRUE(names_in(trash() / "files").empty());
  EXPECT_TRUE(names_in(trash() / "info").empty());
  // Links inside a folder item go as links.
  EXPECT_EQ(read_file(precious), "data");
}

// An item must be a direct child of the user's "files" folder, spelled that way. Each case breaks
// this rule in one respect, and the text of the error shows which check refused it.
TEST_F(Trash, EmptyingRefusesAnythingButAnItemOfTheUsersTrash) {
  const std::string file = home_file("kept.txt");
  ASSERT_TRUE(trash_paths({file}).empty());
  const fs::path item = trash() / "files" / "kept.txt";
  // A "$R" and "$I" pair as on Windows, but lying in the home folder: the naming alone does not
  // make a file a trash item.
  const std::string outside_r = home_file("$RAB12CD.txt");
  write_file(folders.home() / "$IAB12CD.txt", "record");
  const fs::path link = folders.home() / "link-into-trash";
  fs::create_symlink(item, link);
  // Paths through this link reach the real item, yet they are refused, as is the spelling with
  // "..": the location is judged by how it is written, not by where it leads.
  const fs::path files_link = dir / "files-link";
  fs::create_directory_symlink(trash() / "files", files_link);
  const std::string dotted = (trash() / "files" / ".." / "files" / "kept.txt").string();
  // Lies below an item, not beside it; only whole items can be removed.
  const std::string inner = (trash() / "files" / "kept.txt" / "x").string();

  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"/", "Invalid recycle bin path"},
      {"", "Invalid recycle bin path"},
      {(trash() / "files" / "..").string(), "Invalid recycle bin path"},
      {(trash() / "files").string(), "Not a $R Recycle Bin entry: " + (trash() / "files").string()},
      {outside_r, "Not a $R Recycle Bin entry: " + outside_r},
      {link.string(), "Not a $R Recycle Bin entry: " + link.string()},
      {(files_link / "kept.txt").string(),
       "Not a $R Recycle Bin entry: " + (files_link / "kept.txt").string()},
      {dotted, "Not a $R Recycle Bin entry: " + dotted},
      {inner, "Not a $R Recycle Bin entry: " + inner},
      {"kept.txt", "Not a $R Recycle Bin entry: kept.txt"},
      {(trash() / "info" / "kept.txt.trashinfo").string(),
       "Not a $R Recycle Bin entry: " + (trash() / "info" / "kept.txt.trashinfo").string()},
      {(trash() / "files" / "gone.txt").string(), "Stat failed: No such file or directory"},
      // Cut at the NUL by the system, it would name the whole files folder.
      {(trash() / "files").string() + std::string("/\0abc", 5),
       "Invalid recycle bin path: the path holds a NUL character"},
  };
  // gone.txt is the one case with an acceptable location, so it gets as far as the file system and
  // reports that error. The ASSERT stops the test before error() is read from a successful
  // outcome.
  for (const auto& c : cases) {
    const auto outcome = remove_recycle_bin_item(c.path);
    ASSERT_FALSE(outcome) << c.path;
    EXPECT_EQ(outcome.error(), c.error) << c.path;
  }
  // A refusal has no side effects: the item, its record, the look-alike pair and the link all
  // stay.
  EXPECT_TRUE(there(item));
  EXPECT_TRUE(there(trash() / "info" / "kept.txt.trashinfo"));
  EXPECT_TRUE(there(outside_r));
  EXPECT_TRUE(there(folders.home() / "$IAB12CD.txt"));
  EXPECT_TRUE(there(link));
}

// Moving an item again would give it a second entry and lose its real origin, so the trash refuses
// itself, its two folders and whatever they hold.
TEST_F(Trash, WhatAlreadyLiesInTheTrashIsNotMovedAgain) {
  const std::string file = home_file("kept.txt", "kept");
  ASSERT_TRUE(trash_paths({file}).empty());
  const fs::path item = trash() / "files" / "kept.txt";
  const fs::path record = trash() / "info" / "kept.txt.trashinfo";
  const std::string record_text = read_file(record);
  // Gives the same trash a second spelling. Unlike removal of an item, this check must see through
  // links and "..".
  const fs::path data_link = dir / "data-link";
  fs::create_directory_symlink(folders.data_home(), data_link);
  const std::vector<std::string> paths = {
      item.string(),
      record.string(),
      (data_link / "Trash" / "files" / "kept.txt").string(),
      (trash() / "info" / ".." / "files" / "kept.txt").string(),
      (trash() / "files").string(),
      trash().string() + "/",
  };
  std::vector<std::string> expected;
  for (const auto& path : paths) expected.push_back(path + ": already in the recycle bin");
  EXPECT_EQ(trash_paths(paths), expected);
  EXPECT_EQ(names_in(trash() / "files"), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(names_in(trash() / "info"), std::vector<std::string>{"kept.txt.trashinfo"});
  // The record is compared with its earlier text, so a new date or a changed origin would show.
  EXPECT_EQ(read_file(item), "kept");
  EXPECT_EQ(read_file(record), record_text);
}

TEST_F(Trash, TheProgramsOwnDataIsNeitherMovedNorDeleted) {
  const auto& config = folders.config_home();
  const auto& data = folders.data_home();
  const std::vector<fs::path> own_files = {
      config / "Tovra" / "agent_state.json",
      config / "Tovra" / "agent_state.json.lock",
      config / "tovra_data" / "daily_snapshots" / "2026-06-01.json",
      data / "Tovra" / "registry.json",
      data / "com.tovra.carbolux" / "webview" / "data" / "localstorage" / "tovra_0.localstorage",
      data / "tovra" / "account-service" / "jwt_secret",
  };
  for (const auto& f : own_files) write_file(f, "precious");
  const std::string other = (config / "app.conf").string();
  write_file(other, "x");
  // Reaches the config folder under another name, to show that the protection does not depend on
  // spelling.
  const fs::path config_link = folders.home() / "config-link";
  fs::create_directory_symlink(config, config_link);

  std::vector<std::string> paths;
  for (const auto& f : own_files) paths.push_back(f.string());
  paths.push_back((folders.home() / ".." / "config" / "Tovra" / "agent_state.json").string());
  paths.push_back((config_link / "Tovra" / "agent_state.json").string());
  // From here on the paths are folders: one of the program's own, then two that lie above its
  // data.
  paths.push_back((data / "com.tovra.carbolux").string());
  paths.push_back(config.string());  // the folder above takes them along
  paths.push_back(dir.path().string());
  std::vector<std::string> expected;
  for (const auto& p : paths)
    expected.push_back(p + ": Tovra keeps its own data there; it is never removed");

  // The folders get the own-data message instead of "Is a directory", so this check comes before
  // the one for folders.
  EXPECT_EQ(remove_paths(paths), expected);
  // The ordinary file is added only now and expected stays as it was: trash_paths must refuse the
  // same paths and still move this one.
  paths.push_back(other);
  EXPECT_EQ(trash_paths(paths), expected);
  for (const auto& f : own_files) EXPECT_EQ(read_file(f), "precious") << f;
  EXPECT_FALSE(there(other));  // an ordinary file beside them goes
  EXPECT_EQ(names_in(trash() / "files"), std::vector<std::string>{"app.conf"});
}

TEST_F(Trash, TheTrashIsPrivateToTheUser) {
  ASSERT_TRUE(trash_paths({home_file("a.txt")}).empty());
  for (const auto& folder : {trash(), trash() / "files", trash() / "info"}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file-type bits and leaves the permissions: 0700 for the folders, and
    // below 0600 for the record, which holds the former path.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  struct stat st {};
  ASSERT_EQ(::stat((trash() / "info" / "a.txt.trashinfo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tovra::files
