// Whole scans: where the scanner package is found, the temporary files left out of the app data,
// the events of a scan from start to end, stops at every stage, and a second scan refused.
#include "files/category_scan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "files/scan_test_support.hpp"
#include "platform/child_process.hpp"
#include "platform/recycle_bin.hpp"
#include "support/file_helpers.hpp"

namespace tovra::files {
namespace {

using namespace testing_support;
using ::testing::ElementsAre;

TEST(ScannerPackage, NearestOfTheExecutablesFourFoldersThatHoldsIt) {
  const struct {
    std::string name;
    std::vector<std::string> packages;  // where a tovra_dashboard entry is, below the root
    std::string found;                  // relative to the root; "-" for none
  } cases[] = {
      {"fourth level", {"a/tovra_dashboard"}, "a"},
      {"the executable's own folder", {"a/b/c/d/tovra_dashboard"}, "a/b/c/d"},
      {"nearest wins", {"a/tovra_dashboard", "a/b/c/tovra_dashboard"}, "a/b/c"},
      {"source tree layout", {"a/b/python/tovra_dashboard"}, "a/b/python"},
      {"fifth level is too far", {"tovra_dashboard"}, "-"},
      {"none", {}, "-"},
  };
  for (const auto& c : cases) {
    testing::TempDir root;
    testing::write_file(root.path() / "a/b/c/d/tovra", "");
    for (const auto& package : c.packages)
      std::filesystem::create_directories(root.path() / package);
    const auto found = find_scanner_package_dir(root.path() / "a/b/c/d/tovra");
    EXPECT_EQ(found, c.found == "-" ? fs::path() : root.path() / c.found) << c.name;
  }
  EXPECT_EQ(find_scanner_package_dir(std::nullopt), fs::path());
  EXPECT_EQ(find_scanner_package_dir(fs::path("/tovra")), fs::path());
}

TEST(RetainFilesNotMatching, DropsFilesBelowTheFolderByWholeFolderNamesIgnoringCase) {
  const std::string temp = R"(C:\Users\U1\AppData\Local\Temp)";
  const struct {
    std::string path;
    bool kept;
  } cases[] = {
      {R"(C:\Users\u1\AppData\Local\Temp\a.tmp)", false},
      {R"(c:\users\u1\appdata\local\temp\sub\b.tmp)", false},
      {R"(C:\Users\u1\AppData\Local\TEMP)", false},
      {R"(C:\Users\u1\AppData\Local\Templates\c.dotx)", true},
      {R"(C:\Users\u1\AppData\Local\Temporary Internet Files\d)", true},
      {R"(C:\Users\u1\AppData\Local\Microsoft\Windows\INetCache\e)", true},
      {R"(C:\Users\u1\AppData\Roaming\Temp\f)", true},
  };
  std::vector<FileInfo> files;
  std::vector<std::string> kept;
  for (const auto& c : cases) {
    files.push_back({c.path, "n", 1, "Unknown", std::nullopt, {}});
    if (c.kept) kept.push_back(c.path);
  }
  auto linux_files = files;
  retain_files_not_matching(files, temp);
  std::vector<std::string> paths;
  for (const auto& f : files) paths.push_back(f.path);
  EXPECT_EQ(paths, kept);

  std::vector<FileInfo> unix_files = {
      {"/tmp/a", "a", 1, "Unknown", std::nullopt, {}},
      {"/home/u/.local/share/x/tmp/b", "b", 1, "Unknown", std::nullopt, {}},
      {"/tmpfiles/c", "c", 1, "Unknown", std::nullopt, {}}};
  retain_files_not_matching(unix_files, "/tmp/");
  ASSERT_EQ(unix_files.size(), 2u);
  EXPECT_EQ(unix_files[0].name, "b");
  EXPECT_EQ(unix_files[1].name, "c");
  retain_files_not_matching(unix_files, "");
  EXPECT_EQ(unix_files.size(), 2u);
}

// A scan of an isolated home with the machine's Python or a fake one.
class WholeScan : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = PythonOnPath::missing()) GTEST_SKIP() << *why;
    clear_scan_stop();
  }
  void TearDown() override { clear_scan_stop(); }

  // Puts `name` into the trash, so the recycle-bin category holds one item.
  void trash_one(const std::string& name) {
    const auto file = folders.home() / name;
    testing::write_file(file, "trashed");
    ASSERT_TRUE(platform::move_to_recycle_bin(file));
  }
  std::future<std::expected<FileScanResult, std::string>> start(ScanKind kind, ProgressSink sink) {
    return std::async(std::launch::async,
                      [kind, sink = std::move(sink)] { return run_category_scan(kind, sink); });
  }
  static std::vector<std::string> category_names(const FileScanResult& result) {
    std::vector<std::string> out;
    for (const auto& c : result.categories) out.push_back(c.name);
    return out;
  }

  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  PythonOnPath python;
  Events events;
};

TEST_F(WholeScan, FullScanWalksEveryCategoryAndLeavesTemporaryFilesOutOfTheAppData) {
  python.real();
  // The temporary folder inside the data folder, so "System & AppData" meets it.
  testing::ScopedEnv env;
  env.set("TMPDIR", (folders.data_home() / "tmp").string());
  const auto h = folders.home();
  testing::write_file(h / "Downloads" / "setup.exe", std::string(300, 'x'));
  testing::write_file(h / "Desktop" / "note.txt", std::string(300, 'x'));
  testing::write_file(h / "Documents" / "a" / "report.pdf", std::string(5000, 'x'));
  testing::write_file(h / "Music" / "song.mp3", std::string(40, 'x'));
  write_settled_file(h / ".cache" / "thumb.png", std::string(20, 'x'));
  write_settled_file(folders.data_home() / "tmp" / "t.tmp", std::string(10, 'x'));
  testing::write_file(folders.data_home() / "tmpl" / "kept.txt", std::string(7, 'x'));
  testing::write_file(folders.config_home() / "app.conf", std::string(3, 'x'));
  trash_one("old.txt");

  const auto result = run_category_scan(ScanKind::Full, events.sink());
  ASSERT_TRUE(result) << result.error();
  EXPECT_THAT(
      events.messages(),
      ElementsAre("Starting full scan...", "Scanning Junk (Recycle Bin)...",
                  "Scanned Junk (Recycle Bin).", "Scanning Downloads...",
                  "Scanning Downloads... 1 files", "Scanned Downloads.", "Scanning Desktop...",
                  "Scanning Desktop... 1 files", "Scanned Desktop.", "Scanning Temp Files...",
                  "Scanning Temp Files... 2 files", "Scanned Temp Files.", "Scanning Documents...",
                  "Scanning Documents... 1 files", "Scanned Documents.", "Scanning Music...",
                  "Scanning Music... 1 files", "Scanned Music.", "Scanning Videos...",
                  "Scanning Videos... 0 files", "Scanned Videos.", "Scanning System & AppData...",
                  "Scanning System & AppData... 5 files", "Scanned System & AppData.",
                  "Finalizing results...", "Scan complete!"));
  std::vector<std::uint32_t> progress;
  for (const auto& e : events.all()) progress.push_back(e.progress);
  EXPECT_EQ(progress,
            (std::vector<std::uint32_t>{0,  0,  2,  2,  2,  5,  5,  5,  7,  7,  7,  15, 15,
                                        15, 40, 40, 40, 45, 45, 45, 55, 55, 55, 95, 95, 100}));
  EXPECT_EQ(events.all().back().files_scanned, 9u);

  EXPECT_EQ(category_names(*result),
            (std::vector<std::string>{"Documents", "Downloads", "Desktop", "Music", "Temp Files",
                                      "System & AppData", "Junk (Recycle Bin)"}));
  const auto& app_data = result->categories[5];
  std::vector<std::string> app_data_names;
  for (const auto& f : app_data.files) app_data_names.push_back(f.name);
  std::sort(app_data_names.begin(), app_data_names.end());
  EXPECT_EQ(app_data_names, (std::vector<std::string>{"app.conf", "kept.txt"}));
  EXPECT_EQ(result->total_files, 9u);
  // The trashed file counts once: the trash in the data folder is not app data.
  EXPECT_EQ(result->total_size_bytes, 300u + 300 + 5000 + 40 + 20 + 10 + 7 + 3 + 7);
}

TEST_F(WholeScan, NeitherScanListsTheProgramsOwnData) {
  python.real();
  // The temporary folder is a link to a folder that holds both data homes, as a home inside the
  // temporary folder would be: "Temp Files" meets the program's data under another spelling.
  const auto link = dir.path() / "root-link";
  if (!testing::make_symlink(dir.path(), link)) GTEST_SKIP() << testing::kNoSymlinks;
  testing::ScopedEnv env;
  env.set("TMPDIR", link.string());
  const auto& config = folders.config_home();
  const auto& data = folders.data_home();
  for (const auto& own :
       {config / "Tovra" / "agent_state.json", config / "Tovra" / "agent_state.json.lock",
        config / "tovra_data" / "daily_snapshots" / "2026-06-01.json",
        data / "Tovra" / "registry.json",
        data / "com.tovra.carbolux" / "webview" / "data" / "storage.sqlite3",
        data / "tovra" / "account-service" / "pgdata" / "PG_VERSION"})
    write_settled_file(own, "precious");
  write_settled_file(config / "app.conf", "x");
  write_settled_file(data / "other-app" / "cache.bin", "x");

  for (const auto kind : {ScanKind::Full, ScanKind::Quick}) {
    const auto result = run_category_scan(kind, events.sink());
    ASSERT_TRUE(result) << result.error();
    std::vector<std::string> listed;
    for (const auto& category : result->categories)
      for (const auto& file : category.files) listed.push_back(category.name + ": " + file.path);
    for (const auto& entry : listed) {
      for (const char* own : {"/Tovra/", "/tovra_data/", "/com.tovra.carbolux/", "/tovra/"})
        EXPECT_EQ(entry.find(own), std::string::npos) << entry;
    }
    // What other programs keep beside it is still offered.
    const auto offered = [&](const std::string& entry) {
      return std::find(listed.begin(), listed.end(), entry) != listed.end();
    };
    EXPECT_TRUE(offered("Temp Files: " + (link / "config" / "app.conf").string()));
    EXPECT_TRUE(offered("Temp Files: " + (link / "data" / "other-app" / "cache.bin").string()));
    if (kind == ScanKind::Full) {
      EXPECT_TRUE(offered("System & AppData: " + (config / "app.conf").string()));
      EXPECT_TRUE(offered("System & AppData: " + (data / "other-app" / "cache.bin").string()));
    }
  }
}

TEST_F(WholeScan, PythonAbsentFailsAtTheFirstPythonCategoryAfterTheRecycleBin) {
  const struct {
    ScanKind kind;
    std::vector<ScanProgress> events;
  } cases[] = {
      {ScanKind::Full,
       {{0, "Starting full scan...", 0},
        {0, "Scanning Junk (Recycle Bin)...", 0},
        {2, "Scanned Junk (Recycle Bin).", 0},
        {2, "Scanning Downloads...", 0}}},
      {ScanKind::Quick,
       {{0, "Quick Scan starting...", 0},
        {0, "Scanning Junk (Recycle Bin)...", 0},
        {5, "Scanned Junk (Recycle Bin).", 0},
        {5, "Scanning Downloads...", 0}}},
  };
  for (const auto& c : cases) {
    Events seen;
    const auto result = run_category_scan(c.kind, seen.sink());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Failed to start Python for Downloads: No such file or directory");
    EXPECT_EQ(seen.all(), c.events);
  }
}

// A scanner that reports 200 files, optionally its result, then waits for a long time with a child.
std::string slow_scanner(bool with_result) {
  std::string body = "echo $$ > \"$here/scanner\"\n";
  if (with_result)
    body +=
        R"(echo 'RESULT:[{"path":"/d/a","name":"a","size":9,"modified":"Unknown","last_modified":null,"classification_tags":[]}]')"
        "\n";
  body += "echo FILECOUNT:200\nsleep 30 &\necho $! > \"$here/sleeper\"\nwait\n";
  return body;
}

TEST_F(WholeScan, AStopWhileThePythonScannerRunsEndsItAndAnswersWhatWasFinished) {
  const struct {
    std::string name;
    bool with_result;
    std::vector<std::string> categories;
  } cases[] = {
      {"before the scanner's result", false, {"Junk (Recycle Bin)"}},
      {"after the scanner's result", true, {"Downloads", "Junk (Recycle Bin)"}},
  };
  trash_one("old.txt");
  for (const auto& c : cases) {
    python.fake(slow_scanner(c.with_result));
    std::filesystem::remove(python.root() / "sleeper");
    Events seen;
    auto scan = start(ScanKind::Quick, seen.sink());
    ASSERT_TRUE(seen.wait_for("Scanning Downloads... 200 files")) << c.name;
    const int scanner = read_pid(python.root() / "scanner");
    const int sleeper = read_pid(python.root() / "sleeper");
    ASSERT_GT(scanner, 0);
    ASSERT_GT(sleeper, 0);

    stop_scan();
    ASSERT_EQ(scan.wait_for(2s), std::future_status::ready) << c.name;
    const auto result = scan.get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(category_names(*result), c.categories) << c.name;
    const auto all = seen.all();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], (ScanProgress{95, "Scan stopped", 0})) << c.name;
    EXPECT_EQ(all.back(), (ScanProgress{100, "Scan stopped", result->total_files})) << c.name;
    for (const auto& m : seen.messages()) EXPECT_NE(m, "Scanned Downloads.") << c.name;
    EXPECT_TRUE(ended_within(scanner, 2s)) << c.name;
    EXPECT_TRUE(ended_within(sleeper, 2s)) << c.name;
  }
}

TEST_F(WholeScan, AStopAtOtherStagesTakesEffectBeforeTheNextCategory) {
  python.fake("echo 'RESULT:[]'\n");
  trash_one("old.txt");
  const struct {
    std::string name;
    std::string stop_at;  // the event during which the stop arrives
    std::vector<std::string> categories;
    bool scanner_ran;
  } cases[] = {
      {"during the recycle bin", "Scanning Junk (Recycle Bin)...", {"Junk (Recycle Bin)"}, false},
      {"between categories", "Scanned Junk (Recycle Bin).", {"Junk (Recycle Bin)"}, false},
      {"after the last category", "Scanned Temp Files.", {"Junk (Recycle Bin)"}, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(python.root() / "ran");
    python.fake("touch \"$here/ran\"\necho 'RESULT:[]'\n");
    Events seen;
    auto record = seen.sink();
    const auto result = run_category_scan(ScanKind::Quick, [&](const ScanProgress& p) {
      record(p);
      if (p.message == c.stop_at) stop_scan();
    });
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(category_names(*result), c.categories) << c.name;
    EXPECT_EQ(std::filesystem::exists(python.root() / "ran"), c.scanner_ran) << c.name;
    auto messages = seen.messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "Scan stopped") << c.name;
    EXPECT_EQ(messages.back(), "Scan stopped") << c.name;
    if (c.stop_at == "Scanning Junk (Recycle Bin)...") {
      EXPECT_EQ(messages[2], "Scanned Junk (Recycle Bin).") << c.name;
    }
  }
}

TEST_F(WholeScan, ACategoryPastTheScannersTimeLimitIsReportedAndTheOthersAreKept) {
  const ScopedScannerTimeLimit limit(700ms);
  // The category's name comes on standard input, a field of its own; only "Temp Files" hangs.
  python.fake(
      "if tr '\\0' '\\n' | grep -qx 'Temp Files'; then sleep 30 & wait; fi\n"
      "echo 'RESULT:[{\"path\":\"/h/a.zip\",\"name\":\"a.zip\",\"size\":3,"
      "\"modified\":\"Unknown\",\"last_modified\":null,\"classification_tags\":[]}]'\n");
  const auto result = run_category_scan(ScanKind::Quick, events.sink());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(category_names(*result), (std::vector<std::string>{"Downloads", "Desktop"}));
  EXPECT_THAT(
      events.messages(),
      ElementsAre("Quick Scan starting...", "Scanning Junk (Recycle Bin)...",
                  "Scanned Junk (Recycle Bin).", "Scanning Downloads...", "Scanned Downloads.",
                  "Scanning Desktop...", "Scanned Desktop.", "Scanning Temp Files...",
                  "Could not scan Temp Files within 1 second; its files are left out.",
                  "Finalizing results...",
                  "Scan finished, but Temp Files could not be scanned in time."));
  EXPECT_EQ(events.all().back().progress, 100u);
  EXPECT_EQ(events.all().back().files_scanned, 2u);
}

TEST_F(WholeScan, AStopWithNoScanRunningIsClearedByTheNextScan) {
  python.fake("echo 'RESULT:[]'\n");
  stop_scan();
  EXPECT_TRUE(scan_stop_requested());
  const auto result = run_category_scan(ScanKind::Quick, events.sink());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(events.messages().back(), "Quick Scan complete!");
}

TEST_F(WholeScan, WithoutTheScannerPackageTheScanFails) {
  // A scanner that would answer: only the missing package may make the scan fail.
  python.fake("echo 'RESULT:[]'\n");
  testing::TempDir empty;
  for (const auto kind : {ScanKind::Quick, ScanKind::Full}) {
    for (const fs::path& dir : {fs::path(), empty.path()}) {
      Events seen;
      const auto result = run_category_scan(kind, seen.sink(), dir);
      ASSERT_FALSE(result) << dir;
      EXPECT_EQ(result.error(),
                "Failed to start scan: the scanner package tovra_dashboard was not found");
      EXPECT_TRUE(seen.all().empty()) << dir;
    }
  }
  // The next scan with the package runs as usual.
  ASSERT_TRUE(run_category_scan(ScanKind::Quick, events.sink(), package_dir()));
  EXPECT_EQ(events.messages().back(), "Quick Scan complete!");
}

TEST_F(WholeScan, ASecondScanWhileOneRunsIsRefused) {
  python.fake(slow_scanner(false));
  auto first = start(ScanKind::Quick, events.sink());
  ASSERT_TRUE(events.wait_for("Scanning Downloads... 200 files"));
  Events second_events;
  const auto second = run_category_scan(ScanKind::Full, second_events.sink());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Failed to start scan: a scan is already running");
  EXPECT_TRUE(second_events.all().empty());
  EXPECT_FALSE(scan_stop_requested());
  stop_scan();
  ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(first.get());
  // Once the first has answered, a scan may start again.
  python.fake("echo 'RESULT:[]'\n");
  EXPECT_TRUE(run_category_scan(ScanKind::Quick, second_events.sink()));
}

// The harness, as a person would run it: the totals equal what find counts in those folders.
TEST_F(WholeScan, TheHarnessAnswersAQuickScanWhoseTotalsMatchFind) {
  const auto h = folders.home();
  std::uint64_t expected_bytes = 0;
  int expected_files = 0;
  for (const char* folder : {"Downloads", "Desktop", ".cache"}) {
    for (int i = 0; i < 30; ++i) {
      const auto size = static_cast<std::size_t>(i * 37 % 101);
      write_settled_file(h / folder / ("s" + std::to_string(i % 4)) / ("f" + std::to_string(i)),
                         std::string(size, 'x'));
    }
  }
  write_settled_file(folders.temp() / "t" / "x.tmp", "12345");
  testing::write_file(h / "Documents" / "not-in-a-quick-scan.txt", "x");
  std::vector<std::string> find_args;
  for (const auto& folder : {h / "Downloads", h / "Desktop", folders.temp(), h / ".cache"})
    find_args.push_back(folder.string());
  for (const char* arg : {"-type", "f", "-printf", "%s\\n"}) find_args.push_back(arg);
  const auto found = platform::run_child("/usr/bin/find", find_args);
  ASSERT_EQ(found.exit_code, 0);
  std::istringstream sizes(found.stdout_bytes);
  for (std::uint64_t size; sizes >> size; ++expected_files) expected_bytes += size;

  testing::ScopedEnv env;
  env.set("PATH", "/usr/bin:/bin");
  const auto cli = platform::run_child(TOVRA_BINARY_DIR "/tovra-cli",
                                       std::vector<std::string>{"invoke", "quick_scan_files"},
                                       {.capture_stderr = true});
  ASSERT_EQ(cli.exit_code, 0) << cli.stdout_bytes << cli.stderr_bytes;
  const auto answer = json::parse(cli.stdout_bytes);
  ASSERT_TRUE(answer) << cli.stdout_bytes;
  EXPECT_EQ(answer->find("total_files")->as_uint(), static_cast<std::uint64_t>(expected_files));
  EXPECT_EQ(answer->find("total_size_bytes")->as_uint(), expected_bytes);
  EXPECT_THAT(cli.stderr_bytes,
              ::testing::EndsWith(
                  "event scan-progress {\"progress\":95,\"message\":\"Finalizing results...\","
                  "\"files_scanned\":0}\nevent scan-progress {\"progress\":100,\"message\":"
                  "\"Quick Scan complete!\",\"files_scanned\":" +
                  std::to_string(expected_files) + "}\n"));
}

}  // namespace
}  // namespace tovra::files
