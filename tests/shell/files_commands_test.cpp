// The file commands as a page calls them: removal batches, emptying one bin item, the scan
// folders, the storage breakdown and the category scans with their stop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "files/scan_test_support.hpp"
#include "platform/utf8_path.hpp"
#include "record/agent_state.hpp"
#include "shell/invoke.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// Runs the file commands one call at a time and checks both the answer text and what is left on
// disk. A test builds its arguments as JSON with quoted(), passes them to call(), then reads `ok`
// to tell an answer from a rejection and `text` for the JSON or the error. Batch removals succeed
// even when paths fail, so expect_refused() looks for failures inside the answered array. Every
// test gets its own temporary home and data folders. Tests that look into the trash skip where the
// Windows services are real, and the scans skip without Python.
class FilesCommands : public ::testing::Test {
 protected:
  // No answer within the wait becomes a recorded failure plus a default outcome, `ok` false and
  // `text` empty, so the caller's own checks go on without touching an empty optional. Pass an
  // `app` when the test must prepare it or read its events; with null, the call gets a new one
  // that the test never sees.
  testing::CallOutcome call(const std::string& command, const std::string& args = "{}",
                            std::shared_ptr<framework::HeadlessApp> app = nullptr) {
    auto outcome = testing::call_command(command, args, std::move(app));
    EXPECT_TRUE(outcome) << command << " gave no answer";
    return outcome.value_or(testing::CallOutcome{});
  }
  // Gives the path as a complete JSON string, quotes and escapes included, so it can be spliced
  // into arguments or compared with a whole answer.
  static std::string quoted(const fs::path& path) {
    return json::dump_compact(json::Ordered(platform::utf8_from_path(path)));
  }

  // `answer` lists exactly one failure: `path` as it was sent, then the system's own words,
  // which are `posix_words` where the C library gives them.
  static void expect_refused(const std::string& answer, const std::string& path,
                             const std::string& posix_words) {
    const auto refused = json::parse(answer);
    // A failed ASSERT here leaves only this helper; the calling test carries on with its next
    // line.
    ASSERT_TRUE(refused && refused->kind() == json::Value::Kind::Array) << answer;
    ASSERT_EQ(refused->items().size(), 1u) << answer;
    const std::string reason = refused->items()[0].as_string();
    if (testing::windows_services_are_stand_ins())
      EXPECT_EQ(reason, path + ": " + posix_words);
    else
      EXPECT_TRUE(reason.starts_with(path + ": ") && reason.size() > path.size() + 2) << reason;
  }

  // Must stay declared before `folders`, which is built from its path and has to be destroyed
  // first.
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
};

TEST_F(FilesCommands, MoveToRecycleBinAnswersTheFailuresOnly) {
  if (!testing::windows_services_are_stand_ins())
    GTEST_SKIP() << "the freedesktop trash stands in for the recycle bin only where the Windows "
                    "services are stood in; the Windows bin has tests of its own";
  const fs::path file = folders.home() / "old.log";
  write_file(file, "x");
  // Never created, so one path of the batch succeeds and the other fails.
  const fs::path missing = folders.home() / "missing.log";
  const auto outcome =
      call("move_to_recycle_bin", "{\"paths\":[" + quoted(file) + "," + quoted(missing) + "]}");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  // The moved file adds no entry; the array holds one string, the missing path followed by the
  // reason.
  EXPECT_EQ(outcome.text, "[" + quoted(missing.string() + ": No such file or directory") + "]");
  // A trashed item is a pair: the file under files/ and its record of the same name plus
  // .trashinfo under info/.
  EXPECT_TRUE(fs::exists(folders.data_home() / "Trash" / "files" / "old.log"));
  EXPECT_TRUE(fs::exists(folders.data_home() / "Trash" / "info" / "old.log.trashinfo"));
  // An empty batch is a success with no failures, not an argument error.
  EXPECT_EQ(call("move_to_recycle_bin", R"({"paths":[]})").text, "[]");
}

TEST_F(FilesCommands, DeletePermanentlyKeepsFoldersAndEmptyingRefusesTheRoot) {
  const fs::path folder = folders.home() / "keep";
  write_file(folder / "inside.txt", "x");
  const auto deleted = call("delete_permanently", "{\"paths\":[" + quoted(folder) + "]}");
  // The call succeeds although its only path is refused: a refusal per path is data in the answer,
  // not a rejection.
  ASSERT_TRUE(deleted.ok) << deleted.text;
  expect_refused(deleted.text, platform::utf8_from_path(folder), "Is a directory");
  EXPECT_TRUE(fs::exists(folder / "inside.txt"));

  // Unlike the batch commands, this one takes a single path and rejects the whole call when it is
  // not acceptable.
  const auto emptied = call("empty_recycle_bin_item", R"({"path":"/"})");
  EXPECT_FALSE(emptied.ok);
  EXPECT_EQ(emptied.text, "Invalid recycle bin path");
  EXPECT_TRUE(fs::exists(folder / "inside.txt"));
}

// A page sends UTF-8 (here with JSON escapes); the file it names goes, and a failure quotes the
// path exactly as it came.
TEST_F(FilesCommands, DeletePermanentlyTakesNonAsciiPathsAsSent) {
  const std::string home = platform::utf8_from_path(folders.home());
  const std::string file = home + "/Jos\u00e9/r\u00e9sum\u00e9.txt";
  // Never created, so it has to come back as the failure. Its name mixes a space, accented letters
  // and a character that takes four bytes in UTF-8, so any re-encoding on the way would show in
  // the comparison.
  const std::string missing = home + "/Jos\u00e9/lettre \u00e0 Zo\u00eb \U0001F4A1.txt";
  write_file(platform::path_from_utf8(file), "x");
  // Without this check, the file's absence at the end would prove nothing about the deletion.
  ASSERT_TRUE(fs::exists(platform::path_from_utf8(file)));
  // The home folder as JSON text without its closing quote, then the rest in escapes.
  const std::string home_json = quoted(folders.home()).substr(0, quoted(folders.home()).size() - 1);
  const auto outcome = call("delete_permanently",
                            "{\"paths\":[" + home_json + "/Jos\\u00e9/r\\u00e9sum\\u00e9.txt\"," +
                                quoted(platform::path_from_utf8(missing)) + "]}");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  expect_refused(outcome.text, missing, "No such file or directory");
  EXPECT_FALSE(fs::exists(platform::path_from_utf8(file)));
  // Deleting the last file of a folder leaves the folder itself in place.
  EXPECT_TRUE(fs::exists(platform::path_from_utf8(home + "/Jos\u00e9")));
}

TEST_F(FilesCommands, EmptyRecycleBinItemAnswersNullForAnItemOfTheTrash) {
  if (!testing::windows_services_are_stand_ins())
    GTEST_SKIP() << "the freedesktop trash stands in for the recycle bin only where the Windows "
                    "services are stood in; the Windows bin has tests of its own";
  const fs::path file = folders.home() / "old.log";
  write_file(file, "x");
  // The item must really be in the trash before it can be emptied, so a failed move ends the test
  // here.
  ASSERT_EQ(call("move_to_recycle_bin", "{\"paths\":[" + quoted(file) + "]}").text, "[]");
  // The command is given the item's place inside the trash, not the path the file had before it
  // was moved.
  const fs::path item = folders.data_home() / "Trash" / "files" / "old.log";
  const auto outcome = call("empty_recycle_bin_item", "{\"path\":" + quoted(item) + "}");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, "null");
  EXPECT_FALSE(fs::exists(item));
}

// The system reads a path only up to a NUL, so "old.bin\0.txt" would act on old.bin and
// "<trash>/files/\0abc" on the whole files folder of the trash.
TEST_F(FilesCommands, EveryCommandTakingAPathRefusesANulBeforeActing) {
  if (!testing::windows_services_are_stand_ins())
    GTEST_SKIP() << "the freedesktop trash stands in for the recycle bin only where the Windows "
                    "services are stood in; the Windows bin has tests of its own";
  // This is the file a path cut at the NUL would name, so its survival shows that no command acted
  // on the shortened path.
  const fs::path file = folders.home() / "old.bin";
  write_file(file, "x");
  const fs::path trashed = folders.home() / "trashed.bin";
  write_file(trashed, "x");
  // Puts an item in the trash, so that emptying the whole files folder by mistake would be
  // noticed.
  ASSERT_EQ(call("move_to_recycle_bin", "{\"paths\":[" + quoted(trashed) + "]}").text, "[]");
  const fs::path trash_files = folders.data_home() / "Trash" / "files";
  ASSERT_TRUE(fs::exists(trash_files / "trashed.bin"));
  const fs::path other = folders.home() / "other.log";
  // The length is given because a string built from the literal alone would end at the NUL and be
  // empty. Five counts the NUL and the four characters of ".txt".
  const std::string nul_file = file.string() + std::string("\0.txt", 5);
  const std::string refused = quoted(nul_file + ": the path holds a NUL character");
  const std::string state_before = call("get_agent_state").text;
  record::AgentState nul_filter = record::agent_state_default();
  // Fourteen is ten characters for "/Documents", one for the NUL and three for "/..".
  nul_filter.file_filter.folders = {folders.home().string() + std::string("/Documents\0/..", 14)};

  // The two removal commands answer with the refused path in their list and report nothing for the
  // good path beside it. The other four take one path or one state, so the NUL rejects the whole
  // call, each with its own prefix before the shared reason.
  const struct {
    std::string command, args;
    bool ok;
    std::string text;
  } cases[] = {
      {"move_to_recycle_bin", "{\"paths\":[" + quoted(nul_file) + "," + quoted(other) + "]}", true,
       "[" + refused + "]"},
      {"delete_permanently", "{\"paths\":[" + quoted(nul_file) + "," + quoted(other) + "]}", true,
       "[" + refused + "]"},
      {"empty_recycle_bin_item",
       "{\"path\":" + quoted(trash_files.string() + std::string("/\0abc", 5)) + "}", false,
       "Invalid recycle bin path: the path holds a NUL character"},
      {"open_file_location", "{\"path\":" + quoted(nul_file) + "}", false,
       "Failed to open file location: the path holds a NUL character"},
      {"scan_files", "{\"path\":" + quoted(nul_file) + "}", false,
       "Failed to start scan: the path holds a NUL character"},
      {"save_agent_state", "{\"state\":" + record::agent_state_to_json(nul_filter) + "}", false,
       "invalid args `state` for command `save_agent_state`: a file filter folder: the path "
       "holds a NUL character"},
  };
  for (const auto& c : cases) {
    // Written again for each case because the removal batches take it away. Without this,
    // delete_permanently would find it already moved by the case before and answer a second
    // failure.
    write_file(other, "x");
    const auto outcome = call(c.command, c.args);
    EXPECT_EQ(outcome.ok, c.ok) << c.command;
    EXPECT_EQ(outcome.text, c.text) << c.command;
    EXPECT_TRUE(fs::exists(file)) << c.command;
    EXPECT_TRUE(fs::exists(trash_files / "trashed.bin")) << c.command;
  }
  // The rejected save must leave the stored state as it was, with no part of the new filter kept.
  EXPECT_EQ(call("get_agent_state").text, state_before);
}

TEST_F(FilesCommands, ScanFoldersAnswerTheProfileAndTheDialogsChoice) {
  EXPECT_EQ(call("get_default_scan_path").text, quoted(folders.home()));
  // Three outcomes of the dialog: a chosen folder answers its path, a dialog closed without a
  // choice answers null, and a dialog that never answers is an error. `folder` is empty in the
  // last two, so only `answers` tells them apart.
  const struct {
    std::optional<std::string> folder;
    bool answers;
    bool ok;
    std::string text;
  } cases[] = {
      {"/home/u/Music", true, true, "\"/home/u/Music\""},
      {std::nullopt, true, true, "null"},
      {std::nullopt, false, false, "Folder picker cancelled: channel closed"},
  };
  for (const auto& c : cases) {
    auto app = framework::HeadlessApp::create();
    app->set_folder_dialog(c.folder, c.answers);
    const auto outcome = call("pick_folder", "{}", app);
    EXPECT_EQ(outcome.ok, c.ok) << c.text;
    EXPECT_EQ(outcome.text, c.text);
  }
}

TEST_F(FilesCommands, StorageBreakdownAnswersRowsOrTheParseError) {
  testing::FakeTools tools;
  // The tool prints one bare object rather than an array, as PowerShell does for a single result;
  // the answer must still be a list with one row.
  tools.install(
      "powershell",
      {{.stdout_text = R"({"name":"Music","path":"C:\\Users\\u\\Music","size_gb":1.5})"}});
  const auto rows = call("get_storage_breakdown");
  ASSERT_TRUE(rows.ok) << rows.text;
  EXPECT_EQ(rows.text, R"([{"name":"Music","path":"C:\\Users\\u\\Music","size_gb":1.5}])");

  // Output that is not JSON rejects the call. Only the start of the message is compared, since the
  // rest comes from the parser.
  tools.install("powershell", {{.stdout_text = "Get-ChildItem : Access denied"}});
  const auto garbage = call("get_storage_breakdown");
  EXPECT_FALSE(garbage.ok);
  EXPECT_THAT(garbage.text, ::testing::StartsWith("Failed to parse storage JSON: "));
}

TEST_F(FilesCommands, ScansSendProgressToEveryWindowAndAnswerTheSummary) {
  if (const auto why = files::testing_support::PythonOnPath::missing()) GTEST_SKIP() << *why;
  testing::ScopedEnv env;
  // Programs are looked up only in these two folders, whatever PATH the test run was started with.
  env.set("PATH", "/usr/bin:/bin");
  write_file(folders.home() / "Downloads" / "big.iso", std::string(2048, 'x'));
  write_file(folders.home() / "Documents" / "a.txt", "x");
  // The quick scan counts one of the two files written above and the full scan counts both. The
  // full scan's count is the same for "/anything" and for an empty path, so the argument does not
  // narrow it to that folder.
  const struct {
    std::string command, args, last_message;
    std::uint32_t files;
  } cases[] = {
      {"quick_scan_files", "{}", "Quick Scan complete!", 1},
      {"scan_files", R"({"path":"/anything"})", "Scan complete!", 2},
      {"scan_files", R"({"path":""})", "Scan complete!", 2},
  };
  for (const auto& c : cases) {
    // A new app for each case, so that the events read below belong to this scan alone.
    auto app = framework::HeadlessApp::create();
    const auto outcome = call(c.command, c.args, app);
    ASSERT_TRUE(outcome.ok) << outcome.text;
    const auto answer = json::parse(outcome.text);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->find("total_files")->as_uint(), c.files) << c.command << c.args;
    const auto events = app->events();
    // Guards the back() below, which needs at least one event.
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) {
      EXPECT_EQ(e.window, "*");
      EXPECT_EQ(e.event, "scan-progress");
    }
    // The last event must report 100 and the same count as the summary, for example
    // {"progress":100,"message":"Scan complete!","files_scanned":2}.
    EXPECT_EQ(events.back().payload, R"({"progress":100,"message":")" + c.last_message +
                                         R"(","files_scanned":)" + std::to_string(c.files) + "}");
  }
}

TEST_F(FilesCommands, StopScanAnswersNullAtOnceAndTheNextScanRunsNormally) {
  if (const auto why = files::testing_support::PythonOnPath::missing()) GTEST_SKIP() << *why;
  // No scan is running here, and stopping is still a success.
  const auto stopped = call("stop_scan");
  ASSERT_TRUE(stopped.ok);
  EXPECT_EQ(stopped.text, "null");
  testing::ScopedEnv env;
  env.set("PATH", "/usr/bin:/bin");
  auto app = framework::HeadlessApp::create();
  // A stop request left standing from the call above would end this scan early; the completion
  // message shows that it did not.
  ASSERT_TRUE(call("quick_scan_files", "{}", app).ok);
  EXPECT_THAT(app->events().back().payload, ::testing::HasSubstr("Quick Scan complete!"));
}

}  // namespace
}  // namespace tovra::shell
