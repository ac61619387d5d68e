// One category through the scanner: the count and result lines, the progress formula, the child
// (fake scanners for the protocol's corners, the real script and package for what they find).
#include "files/scan_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "files/scan_test_support.hpp"
#include "support/file_helpers.hpp"

namespace tovra::files {
namespace {

using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// These tests drive one category's scan at three depths: the pure count and progress functions,
// the line reader fed by hand, and a child Python process run to its end. The reader turns
// FILECOUNT lines into progress events and a RESULT line into the file list, whether the line
// comes whole or in pieces. The child tests go through run_python_category_scan, first with fake
// shell scanners that print chosen lines, then with the real script over a temporary tree. An
// Events object gathers what the sink receives, so the order of events is checked along with the
// files.
TEST(ScanCount, ReadsAnUnsigned32BitDecimal) {
  const struct {
    std::string rest;
    std::optional<std::uint32_t> count;
  } cases[] = {
      {"12", 12},
      {"+12", 12},
      {" 12 ", 12},
      {"\t7\t", 7},
      {"0", 0},
      {"007", 7},
      {"4294967295", 4294967295u},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"4294967296", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"++1", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_file_count(c.rest), c.count) << '"' << c.rest << '"';
}

// The forward rows fit start plus the whole part of (end - start) * 0.85 * count / 10000, with the
// count capped at 10000. For 15-40 the full share is 21.25 points: 9882 files give 20.999 and so
// 35, 9883 give 21.001 and so 36, and 500000 stay at 36. The backward range 10-5 ends at 4, one
// below its end, and 0-0 stays at 0 instead of wrapping round as an unsigned value.
TEST(ScanCount, ProgressReachesEightyFivePercentOfTheSpanAndStopsBelowItsEnd) {
  const struct {
    std::uint32_t count, start, end, progress;
  } cases[] = {
      {0, 15, 40, 15},     {1000, 15, 40, 17},   {5000, 15, 40, 25},   {9882, 15, 40, 35},
      {9883, 15, 40, 36},  {500000, 15, 40, 36}, {7843, 2, 5, 3},      {7844, 2, 5, 4},
      {8823, 7, 15, 12},   {8824, 7, 15, 13},    {1000000, 7, 15, 13}, {200, 0, 2, 0},
      {10000, 55, 95, 89}, {5000, 10, 5, 4},     {5000, 0, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(count_progress(c.count, c.start, c.end), c.progress)
        << c.count << " files, " << c.start << "-" << c.end;
}

// A list of one record in the key order the scanner writes. It must stay in step with one_file(),
// which is the same record after parsing; tests compare the two.
constexpr std::string_view kOneFile =
    R"([{"path":"/h/Downloads/a.zip","name":"a.zip","size":3,"modified":"2024-03-05",)"
    R"("last_modified":1709677800,"classification_tags":["archive"]}])";

FileInfo one_file() {
  return {"/h/Downloads/a.zip", "a.zip", 3, "2024-03-05", 1709677800, {"archive"}};
}

// Each case feeds its lines to a fresh reader with the range 2-5. The prefix must match exactly
// and from the first column, so a leading space, lower case or a missing colon makes the line
// count for nothing. A later readable result replaces the earlier one, even when it is an empty
// list, while an unreadable one changes nothing.
TEST(ScanLines, CountLinesBecomeEventsAndTheLastReadableResultGivesTheFiles) {
  const struct {
    std::vector<std::string> lines;
    std::vector<ScanProgress> events;
    std::vector<FileInfo> files;
  } cases[] = {
      {{"FILECOUNT:200", "FILECOUNT: +400 "},
       {{2, "Scanning Downloads... 200 files", 200}, {2, "Scanning Downloads... 400 files", 400}},
       {}},
      {{"FILECOUNT:", "FILECOUNT:-1", "FILECOUNT:4294967296", "FILECOUNT 5", "filecount:5",
        "FILECOUNT:5 files", " FILECOUNT:5"},
       {},
       {}},
      {{"RESULT:" + std::string(kOneFile)}, {}, {one_file()}},
      {{"RESULT: " + std::string(kOneFile) + " \t"}, {}, {one_file()}},
      {{"RESULT:" + std::string(kOneFile), "RESULT:[]"}, {}, {}},
      // Unreadable results leave the files as they were.
      {{"RESULT:" + std::string(kOneFile), "RESULT:" + std::string(kOneFile) + "x",
        "RESULT:", "RESULT:[{\"path\":\"/x\"}]", "RESULT:{}", "RESULT[]", "result:[]"},
       {},
       {one_file()}},
  };
  for (const auto& c : cases) {
    Events events;
    ScanLineReader reader("Downloads", 2, 5, events.sink());
    for (const auto& line : c.lines) reader.line(line);
    EXPECT_EQ(events.all(), c.events) << c.lines.front();
    EXPECT_EQ(reader.take_files(), c.files) << c.lines.front();
  }
}

TEST(ScanLines, AResultWithAnOddNameKeepsItExactlyAndMendsALoneSurrogate) {
  Events events;
  ScanLineReader reader("Desktop", 5, 7, events.sink());
  reader.line(
      R"(RESULT:[{"path":"/h/Desktop/it's \"x\" \\ \u00e9\u6587\ud83d\ude00","name":"it's \"x\" \\ \u00e9\u6587\ud83d\ude00","size":0,"modified":"Unknown","last_modified":null,"classification_tags":[]},)"
      R"({"path":"/h/Desktop/bad\udcff.txt","name":"bad\udcff.txt","size":1,"modified":"Unknown","last_modified":null,"classification_tags":["hidden"]}])");
  const auto files = reader.take_files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "it's \"x\" \\ \xC3\xA9\xE6\x96\x87\xF0\x9F\x98\x80");
  EXPECT_EQ(files[0].path, "/h/Desktop/" + files[0].name);
  EXPECT_EQ(files[1].name, "bad\xEF\xBF\xBD.txt");
}

TEST(ScanLines, AResultLineReadAsItArrivesGivesWhatTheWholeLineGivesWhereverItIsCut) {
  // Dropping the first and last character takes off the list's brackets and leaves the bare
  // record, ready to be joined with others.
  const std::string plain = std::string(kOneFile).substr(1, kOneFile.size() - 2);
  const auto record = [](std::string_view name) {
    return R"({"path":"/h/)" + std::string(name) + R"(","name":")" + std::string(name) +
           R"(","size":12,"modified":"2024-03-05","last_modified":-5,)"
           R"("classification_tags":["a","b"]})";
  };
  const FileInfo second{"/h/x", "x", 12, "2024-03-05", -5, {"a", "b"}};
  // Gives the parsed form of record(name), but takes the decoded name. The path is built first
  // because the name is moved from on the following line.
  const auto named = [&](std::string name) {
    FileInfo f = second;
    f.path = "/h/" + name;
    f.name = std::move(name);
    return f;
  };
  const struct {
    std::string name;
    std::string result;                          // after "RESULT:"
    // No value here means that the whole line is refused, even though its first record is well
    // formed and may already have been read when the fault appears.
    std::optional<std::vector<FileInfo>> files;  // none: the files read before stay
  } cases[] = {
      {"the scanner's form", "[" + plain + "," + record("q \\\"\\u00e9\\/") + "]",
       std::vector<FileInfo>{one_file(), named("q \"\xC3\xA9/")}},
      {"white space around", " \t[" + plain + "] ", std::vector<FileInfo>{one_file()}},
      {"an empty list", "[]", std::vector<FileInfo>{}},
      {"a pair of surrogates after a record", "[" + plain + "," + record("\\ud83d\\ude00") + "]",
       std::vector<FileInfo>{one_file(), named("\xF0\x9F\x98\x80")}},
      {"a lone surrogate after a record", "[" + plain + "," + record("\\udcff") + "]",
       std::vector<FileInfo>{one_file(), named("\xEF\xBF\xBD")}},
      {"a record in another key order",
       "[" + plain + R"(,{"name":"x","path":"/h/x","size":12,"modified":"2024-03-05",)" +
           R"("last_modified":-5,"classification_tags":["a","b"]}])",
       std::vector<FileInfo>{one_file(), second}},
      {"something after the list", "[" + plain + "]x", std::nullopt},
      {"a list cut short", "[" + plain + "," + record("x"), std::nullopt},
      {"a name that is not UTF-8", "[" + plain + "," + record("\xFF") + "]", std::nullopt},
  };
  // This file is read before each case's line. Finding it afterwards shows that a refused line
  // left the earlier files in place; finding it gone shows that the new list replaced them.
  const FileInfo before{"/before", "before", 1, "Unknown", std::nullopt, {}};
  const std::string before_line =
      R"(RESULT:[{"path":"/before","name":"before","size":1,"modified":"Unknown",)"
      R"("last_modified":null,"classification_tags":[]}])";
  for (const auto& c : cases) {
    const std::string line = "RESULT:" + c.result;
    const auto expected = c.files.value_or(std::vector<FileInfo>{before});
    // The cut runs through every byte position and includes both ends: at 0 the first part is
    // empty, and at line.size() nothing is left for the second. Cuts therefore also fall inside
    // the prefix, inside an escape and between the halves of a surrogate pair.
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
      Events events;
      ScanLineReader reader("Downloads", 2, 5, events.sink());
      reader.line(before_line);
      std::string pending = line.substr(0, cut);
      // line_part() returns how many leading bytes it has used up, and the caller drops just
      // those. The unused tail must be kept and put before the next bytes, or a record split by
      // the cut would lose its beginning.
      pending.erase(0, reader.line_part(pending));
      // line() ends the line that line_part() began, so it gets the unused tail plus the rest, not
      // the whole line again. With the cut at 0 this is the same as reading the line in one go.
      reader.line(pending + line.substr(cut));
      EXPECT_EQ(reader.take_files(), expected) << c.name << ", cut at " << cut;
    }
  }
}

// The scanner writes its result while it walks and its count line after it: the records of a
// result line read as it comes give the count events every 200, once each, however the line is
// cut, and the count line after it gives the total.
TEST(ScanLines, AResultReadAsItComesCountsEveryTwoHundredRecords) {
  std::string line = "RESULT:[";
  for (int i = 0; i < 450; ++i) {
    if (i > 0) line += ',';
    line += R"({"path":"/h/)" + std::to_string(i) + R"(","name":")" + std::to_string(i) +
            R"(","size":1,"modified":"Unknown","last_modified":null,"classification_tags":[]})";
  }
  line += ']';
  // A piece of 7 bytes is shorter than a record, so each record is spread over many calls. A piece
  // of 1000 bytes holds several records and usually ends inside one. The last size hands over the
  // whole line in a single call.
  for (const std::size_t piece : {std::size_t{7}, std::size_t{1000}, line.size()}) {
    Events events;
    ScanLineReader reader("Documents", 15, 40, events.sink());
    std::string pending;
    for (std::size_t at = 0; at < line.size(); at += piece) {
      pending += line.substr(at, piece);
      pending.erase(0, reader.line_part(pending));
    }
    reader.line(pending);
    // Reading the records has given the events for 200 and 400 by now. The count line adds only
    // the total, since the 50 records after 400 do not reach another step of 200.
    reader.line("FILECOUNT:450");
    // Progress stays at 15 throughout: in the range 15-40, 450 files are worth 21.25 * 450 / 10000
    // = 0.96 of a point, which is cut to 0.
    EXPECT_EQ(events.all(),
              (std::vector<ScanProgress>{{15, "Scanning Documents... 200 files", 200},
                                         {15, "Scanning Documents... 400 files", 400},
                                         {15, "Scanning Documents... 450 files", 450}}))
        << "pieces of " << piece;
    EXPECT_EQ(reader.take_files().size(), 450u) << "pieces of " << piece;
  }
}

// ---- The child ----

class ScannerChild : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp keeps the test body from running, so a machine without Python reports
  // these tests as skipped, not failed.
  void SetUp() override {
    if (const auto why = PythonOnPath::missing()) GTEST_SKIP() << *why;
  }
  // Scans into the fixture's events and passes on only the files or the error. The overran flag is
  // dropped here, so a test that needs it calls run_python_category_scan itself.
  std::expected<std::vector<FileInfo>, std::string> run(std::vector<std::string> folders,
                                                        const std::string& category = "Downloads",
                                                        std::uint32_t start = 2,
                                                        std::uint32_t end = 5) {
    auto found =
        run_python_category_scan(events.sink(), package_dir(), folders, category, start, end);
    if (!found) return std::unexpected(found.error());
    return std::move(found->files);
  }
  // For tests that expect success. A failed scan is recorded with its error and yields an empty
  // list, so the caller can go on without reading a missing value. The range is 7-15, so the
  // closing event carries progress 15.
  std::vector<FileInfo> files(std::vector<std::string> folders, const std::string& category) {
    auto found = run(std::move(folders), category, 7, 15);
    EXPECT_TRUE(found) << found.error();
    return found.value_or(std::vector<FileInfo>{});
  }

  PythonOnPath python;
  // Shared by all runs within one test and not cleared between them: a test that scans twice finds
  // both runs' events here.
  Events events;
};

// The fake's output covers a carriage return before the line break, a line with no known prefix,
// and a result that ends without a line break. The closing event reports the one file in the
// result, not the 201 of the last count line, and moves progress to the range's end.
TEST_F(ScannerChild, ReadsTheFakesLinesAndClosesTheCategory) {
  python.fake("printf 'FILECOUNT:200\\r\\nnoise\\nFILECOUNT:201\\n'\nprintf 'RESULT:%s' '" +
              std::string(kOneFile) + "'\n");
  const auto found = run({"/nowhere"});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, std::vector<FileInfo>{one_file()});
  EXPECT_EQ(events.all(), (std::vector<ScanProgress>{{2, "Scanning Downloads...", 0},
                                                     {2, "Scanning Downloads... 200 files", 200},
                                                     {2, "Scanning Downloads... 201 files", 201},
                                                     {5, "Scanned Downloads.", 1}}));
}

// The fake saves its arguments and its standard input, so the test sees exactly what the child was
// given. Folder names travel as input data and the program text stays the same for any folder, so
// a quote or backslash in a name needs no escaping.
TEST_F(ScannerChild, HandsTheDataOverOnStandardInputAndKeepsTheScriptFixed) {
  python.fake("printf '%s\\n' \"$@\" > \"$here/args\"\ncat > \"$here/input\"\n");
  testing::TempDir machine;
  testing::IsolatedFolders folders{machine.path()};
  testing::ScopedEnv env;
  // A value set on the machine that runs the test must not change the folder list compared below,
  // which expects the account-service folder under the isolated data home.
  env.unset("TOVRA_SERVICE_DATA_DIR");
  const std::string hostile = "/h/it's \"x\"\\";
  ASSERT_TRUE(run({hostile, "/h/b"}, "Temp Files", 7, 15));
  // The program's own folders are never entered; temporary files are this system's rule.
  const std::string config = folders.config_home().string(), data = folders.data_home().string();
  using namespace std::string_literals;
  // The input is a run of keys and values, each ended by a NUL, which a path cannot contain. A
  // repeated key such as folders or excluded forms a list. The s suffix is needed: without it the
  // literals would become strings that stop at their first NUL.
  EXPECT_EQ(testing::read_file(python.root() / "input"),
            "package_dir\0"s + package_dir().string() +
                "\0category\0Temp Files\0temp_rule\0own-settled\0folders\0/h/it's \"x\"\\\0"
                "folders\0/h/b\0excluded\0"s +
                config + "/Tovra\0excluded\0"s + config + "/tovra_data\0excluded\0"s + data +
                "/Tovra\0excluded\0"s + data + "/com.tovra.carbolux\0excluded\0"s + data +
                "/tovra/account-service\0"s);
  // -I ignores Python's environment variables and the user's own packages, -S skips the site
  // module, and -B writes no bytecode files. -u turns off output buffering, so count lines arrive
  // while the scan is still running. The script itself is the argument of -c.
  EXPECT_EQ(testing::read_file(python.root() / "args"),
            "-I\n-S\n-B\n-u\n-c\n" + std::string(category_scan_script()) + "\n");
  EXPECT_THAT(category_scan_script(), Not(HasSubstr(hostile)));
}

// A scanner that starts but ends badly is not an error for the caller: with status 3 or a kill
// signal the call succeeds with no files, drops the result already printed and sends no closing
// event. The 3000000 bytes on standard error are more than a pipe holds, so the child would hang
// if nobody took them.
TEST_F(ScannerChild, OutcomesOfTheScannersEnd) {
  const struct {
    std::string name;
    std::string body;
    std::vector<FileInfo> files;
    std::vector<std::string> closing;  // the events after "Scanning Downloads..."
  } cases[] = {
      {"no result, status 0",
       "echo FILECOUNT:0\n",
       {},
       {"Scanning Downloads... 0 files", "Scanned Downloads."}},
      {"result, then status 3", "echo 'RESULT:" + std::string(kOneFile) + "'\nexit 3\n", {}, {}},
      {"last line without a line break",
       "printf 'RESULT:%s' '" + std::string(kOneFile) + "'\n",
       {one_file()},
       {"Scanned Downloads."}},
      {"a line that is not UTF-8 is skipped",
       "printf 'FILECOUNT:7\\377\\nRESULT:[]\\n'\n",
       {},
       {"Scanned Downloads."}},
      {"a chatty standard error does not block",
       "head -c 3000000 /dev/zero >&2\necho 'RESULT:" + std::string(kOneFile) + "'\n",
       {one_file()},
       {"Scanned Downloads."}},
      {"killed by a signal", "echo 'RESULT:" + std::string(kOneFile) + "'\nkill -9 $$\n", {}, {}},
  };
  for (const auto& c : cases) {
    // Each case gets its own recorder, because the fixture's would still hold the events of the
    // cases before it.
    Events seen;
    python.fake(c.body);
    const auto found =
        run_python_category_scan(seen.sink(), package_dir(), {"/x"}, "Downloads", 2, 5);
    ASSERT_TRUE(found) << c.name << ": " << found.error();
    EXPECT_EQ(found->files, c.files) << c.name;
    EXPECT_FALSE(found->overran) << c.name;
    auto messages = seen.messages();
    // front() and erase() below need at least one event, so an empty list has to end the test
    // here.
    ASSERT_FALSE(messages.empty()) << c.name;
    EXPECT_EQ(messages.front(), "Scanning Downloads...") << c.name;
    messages.erase(messages.begin());
    EXPECT_EQ(messages, c.closing) << c.name;
  }
}

// No fake or real interpreter is set up here, so starting the child fails. This is the outcome
// that comes back as an error, and the opening event has already been sent by then.
TEST_F(ScannerChild, PythonAbsentFailsAfterTheOpeningEvent) {
  const auto found = run({"/x"});
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "Failed to start Python for Downloads: No such file or directory");
  EXPECT_EQ(events.messages(), std::vector<std::string>{"Scanning Downloads..."});
}

TEST_F(ScannerChild, AScannerPastItsTimeLimitEndsWithEverythingItStartedAndSaysItGaveNothing) {
  // The shell starts a sleeper in the background, notes its process id and waits for it. Ending
  // the shell alone would leave the sleeper running for 30 seconds.
  python.fake("echo FILECOUNT:200\nsleep 30 &\necho $! > \"$here/sleeper\"\nwait\n");
  const ScopedScannerTimeLimit limit(700ms);
  const auto started = std::chrono::steady_clock::now();
  const auto found =
      run_python_category_scan(events.sink(), package_dir(), {"/x"}, "Downloads", 2, 5);
  // Five seconds leaves room for a slow machine yet is far below the sleeper's 30, so passing
  // shows that the time limit ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_TRUE(found) << found.error();
  EXPECT_TRUE(found->files.empty());
  EXPECT_TRUE(found->overran);
  // The count sent before the limit stays in the record. The closing event still moves progress to
  // the range's end, with 0 files, and the limit of 700 ms is worded as 1 second.
  EXPECT_EQ(events.all(),
            (std::vector<ScanProgress>{
                {2, "Scanning Downloads...", 0},
                {2, "Scanning Downloads... 200 files", 200},
                {5, "Could not scan Downloads within 1 second; its files are left out.", 0}}));
  // The id must be a real one before it is watched; 0 or less would not name the sleeper.
  const int sleeper = read_pid(python.root() / "sleeper");
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(ended_within(sleeper, 3s));
}

// ---- The real script and package ----

class RealScanner : public ScannerChild {
 protected:
  // A skip in the base SetUp returns only from that function, so this one must ask before it sets
  // up the real interpreter.
  void SetUp() override {
    ScannerChild::SetUp();
    if (!IsSkipped()) python.real();
  }
  // Sorted, because a folder's entries come in no fixed order. Tests that use it say nothing about
  // the order of the scan.
  static std::vector<std::string> names(const std::vector<FileInfo>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.name);
    std::sort(out.begin(), out.end());
    return out;
  }
  testing::TempDir tree;
};

TEST_F(RealScanner, FindsRegularFilesWithoutFollowingLinks) {
  const auto root = tree.path() / "Downloads";
  testing::write_file(root / "a.zip", "abc");
  testing::write_file(root / "deep" / "er" / "b.log", "12345");
  testing::write_file(tree.path() / "outside" / "c.txt", "x");
  if (!testing::make_symlink(tree.path() / "outside", root / "linked-folder"))
    GTEST_SKIP() << testing::kNoSymlinks;
  if (!testing::make_symlink(tree.path() / "outside" / "c.txt", root / "linked-file.txt"))
    GTEST_SKIP() << testing::kNoSymlinks;
  // The byte 0xFF is not valid UTF-8, so the name comes back with U+FFFD in its place, as the
  // expected list below shows.
  testing::write_file(root / ("bad\xff"
                              "name.txt"),
                      "");

  // The same folder twice is scanned once.
  const auto found =
      files({root.string(), root.string() + "/", (tree.path() / "missing").string()}, "Downloads");
  EXPECT_EQ(names(found), (std::vector<std::string>{"a.zip", "b.log", "bad\xEF\xBF\xBDname.txt"}));
  for (const auto& f : found) {
    if (f.name == "b.log") {
      EXPECT_EQ(f.path, (root / "deep" / "er" / "b.log").string());
      EXPECT_EQ(f.size, 5u);
      EXPECT_EQ(f.classification_tags, std::vector<std::string>{"log"});
      ASSERT_TRUE(f.last_modified);
      const auto mtime = std::filesystem::last_write_time(root / "deep" / "er" / "b.log");
      // The file clock's epoch is up to the library, so the time is first converted to the system
      // clock and then cut to the whole seconds that the scanner reports.
      EXPECT_EQ(*f.last_modified, std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                                      .count());
      EXPECT_EQ(f.modified.size(), 10u);
    }
  }
  EXPECT_EQ(events.all().back(), (ScanProgress{15, "Scanned Downloads.", 3}));
}

TEST_F(RealScanner, HostileFolderNamesAreScannedAsTheyAreAndRunNothing) {
  // This file would appear if a folder name were run as Python code. Its parent folder exists, so
  // such an open() would succeed and be noticed.
  const auto marker = tree.path() / "marker";
  // Each name tries to leave a string literal in its own way: closing a single quote, putting a
  // backslash before the quote, ending in a backslash, and closing a double quote within a list.
  // The marker's path brings slashes with it, so these names become several nested folders.
  const std::vector<std::string> hostile_names = {
      "q'); open(r'" + marker.string() + "', 'w'); ('",
      "q\\'); open(r'" + marker.string() + "', 'w') #",
      "ends-in-a-backslash\\",
      "\"]; open(\"" + marker.string() + "\", \"w\"); [\"",
  };
  std::vector<std::string> folders;
  for (const auto& name : hostile_names) {
    write_settled_file(tree.path() / name / "inside.txt", "x");
    folders.push_back((tree.path() / name).string());
  }
  const auto found = files(folders, "Temp Files");
  EXPECT_FALSE(std::filesystem::exists(marker));
  ASSERT_EQ(found.size(), hostile_names.size());
  // Each folder holds one file, so the results must follow the order in which the folders were
  // given.
  for (std::size_t i = 0; i < found.size(); ++i)
    EXPECT_EQ(found[i].path, folders[i] + "/inside.txt");
}

TEST_F(RealScanner, FoldersThatDoNotExistGiveAnEmptyFinishedCategory) {
  const auto found = files({(tree.path() / "missing").string()}, "Music");
  EXPECT_TRUE(found.empty());
  EXPECT_THAT(events.messages(),
              ElementsAre("Scanning Music...", "Scanning Music... 0 files", "Scanned Music."));
}

// The outer folder has 3 files and the inner one has 2 of them again, so the count line says 5
// while the list holds 3. The count is therefore a measure of work done, not of files found.
TEST_F(RealScanner, AFolderInsideAnotherGivesItsFilesOnceThoughTheCountSeesThemTwice) {
  const auto root = tree.path() / "r";
  for (const char* name : {"a.txt", "sub/b.txt", "sub/deeper/c.txt"})
    testing::write_file(root / name, "");
  const auto found = files({root.string(), (root / "sub").string()}, "Documents");
  EXPECT_EQ(names(found), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_THAT(
      events.messages(),
      ElementsAre("Scanning Documents...", "Scanning Documents... 5 files", "Scanned Documents."));
}

TEST_F(RealScanner, CountsEveryTwoHundredFilesAndAtTheEnd) {
  for (int i = 0; i < 450; ++i)
    testing::write_file(tree.path() / "d" / (std::to_string(i) + ".txt"), "");
  EXPECT_EQ(files({(tree.path() / "d").string()}, "Documents").size(), 450u);
  std::vector<std::uint32_t> counts;
  for (const auto& e : events.all()) counts.push_back(e.files_scanned);
  // The opening event has 0, the steps are 200 and 400, the scanner's final count is 450, and the
  // closing event repeats 450 as the number of files in the result.
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{0, 200, 400, 450, 450}));
}

TEST_F(RealScanner, TempFilesLeaveBuildToolFilesAlone) {
  const auto root = tree.path() / "t";
  for (const char* name : {"keep.tmp", "node_modules/pkg/index.js", ".GitIgnore", "a.ses", "x.d",
                           "y.o", "z.gch", "backup~", ".npm/c", ".ccache/o", "webkitgtk/cache"})
    write_settled_file(root / name, "");
  // The same 11 files are scanned under two categories. Temp Files keeps only keep.tmp, and
  // .GitIgnore is left out despite its capitals; Downloads lists all 11, so the rule belongs to
  // the category and not to the files.
  EXPECT_EQ(names(files({root.string()}, "Temp Files")), std::vector<std::string>{"keep.tmp"});
  EXPECT_EQ(names(files({root.string()}, "Downloads")).size(), 11u);
}

// Whatever a repository's pack files or a password store weigh, removing them is a loss, never a
// clean-up: no category lists them, while files beside them and look-alikes elsewhere stay.
TEST_F(RealScanner, NeverListsVersionControlInternalsOrCredentialStores) {
  const auto root = tree.path() / "h";
  for (const char* name :
       {"Documents/project/.git/objects/pack/pack-1.pack", "Documents/project/.hg/store/data",
        "Documents/project/.svn/wc.db", "Documents/project/main.c", "share/keyrings/login.keyring",
        "share/kwalletd/kdewallet.kwl", "share/app/cache.bin",
        "Roaming/Microsoft/Credentials/DFBE70A7", "Local/Microsoft/Credentials/A1B2",
        "Roaming/Microsoft/Protect/S-1-5-21/key", "Local/Microsoft/Vault/4BF4/policy.vpol",
        "Roaming/Microsoft/Crypto/RSA/key", "Roaming/Other/Credentials/notes.txt",
        "Roaming/Microsoft/Teams/logs.txt"})
    write_settled_file(root / name, "x");
  // Two of the four survivors are look-alikes: notes.txt is in a Credentials folder that is not
  // under Microsoft, and logs.txt is under Microsoft but in no store. Neither part of the path is
  // enough by itself to leave a file out.
  EXPECT_EQ(names(files({(root / "Documents").string(), (root / "share").string(),
                         (root / "Roaming").string(), (root / "Local").string()},
                        "System & AppData")),
            (std::vector<std::string>{"cache.bin", "logs.txt", "main.c", "notes.txt"}));
  // A scan started inside such a folder is the user's own choice.
  EXPECT_EQ(names(files({(root / "share" / "keyrings").string()}, "Documents")),
            std::vector<std::string>{"login.keyring"});
}

TEST_F(RealScanner, APackageThatCannotBeImportedGivesAnEmptyCategory) {
  testing::write_file(tree.path() / "d" / "a.txt", "");
  // The package folder passed here is the test's tree, which holds no package, so the script's
  // import fails. The outcome matches that of a scanner with a bad exit status: success, no files
  // and no closing event.
  const auto found = run_python_category_scan(events.sink(), tree.path(),
                                              {(tree.path() / "d").string()}, "Downloads", 2, 5);
  ASSERT_TRUE(found) << found.error();
  EXPECT_TRUE(found->files.empty());
  EXPECT_EQ(events.messages(), std::vector<std::string>{"Scanning Downloads..."});
}

}  // namespace
}  // namespace tovra::files
