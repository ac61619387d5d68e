// The agent's startup step over a registry stand-in filled by the test: Run entries of both hives
// and ROT13-named usage records whose launch times the test writes into their bytes.
#include "agent/scan/agent_startup_step.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "apps/friendly_name.hpp"
#include "platform/registry.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::agent {
namespace {

using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistryValue;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

constexpr std::int64_t kNow = 1'781'784'000;
constexpr std::int64_t kDay = 86400;
// The same path is used under the current user's hive and the machine's.
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kUserAssist =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist";
constexpr const char* kPrograms = "{CEBFF5CD-ACE2-4F4F-9178-9926F41749EA}";
constexpr const char* kShortcuts = "{F4E57C4B-2036-45F0-A9AB-443BCFE33D9F}";

// A usage record of `size` bytes whose last launch, at offset 60, is `unix` (0: no launch).
RegistryValue usage_record(std::int64_t unix, std::size_t size = 72) {
  // The filler is not zero, so code that reads the time from a wrong offset gets nonsense and not
  // a believable "never launched".
  std::vector<std::uint8_t> bytes(size, 0xEE);
  // Windows counts file times in units of 100 ns from 1601, which is 11,644,473,600 seconds before
  // the Unix epoch. Unix second 1 thus becomes 116,444,736,010,000,000. Zero stays zero and is not
  // shifted, as it marks a program without a launch.
  const std::uint64_t filetime =
      unix == 0 ? 0 : static_cast<std::uint64_t>(unix + 11'644'473'600) * 10'000'000ull;
  // Lowest byte first, as Windows stores it. The size check keeps the write inside a short record:
  // with 60 bytes, none of the time fits.
  for (std::size_t i = 0; i < 8 && 60 + i < size; ++i)
    bytes[60 + i] = static_cast<std::uint8_t>(filetime >> (8 * i));
  return RegistryValue::of_binary(std::move(bytes));
}

// Each test starts from empty keys and builds its own registry content. The clock stands at kNow,
// so ages in days come out exact.
class StartupStepTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // Declared after dir because it is built from its path, and so is also torn down before the
  // folder is removed.
  testing::IsolatedFolders folders{dir.path()};
  testing::ScopedClock clock{std::make_shared<core::FakeClock>(kNow)};

  static void set(RegistryHive hive, const std::string& key, const std::string& name,
                  const RegistryValue& value) {
    // Creates the key if needed and is checked before use. A failed ASSERT leaves only this helper
    // and not the calling test, which goes on with the failure noted.
    auto k = RegistryKey::create(hive, key);
    ASSERT_TRUE(k.has_value());
    ASSERT_TRUE(k->set_value(name, value).has_value());
  }
  static void run(RegistryHive hive, const std::string& name, const RegistryValue& command) {
    set(hive, kRun, name, command);
  }
  // A usage record under `kind`, its name ROT13-encoded as Windows stores it.
  static void used(const std::string& kind, const std::string& program,
                   const RegistryValue& record) {
    set(RegistryHive::CurrentUser, std::string(kUserAssist) + "\\" + kind + "\\Count",
        rot13(program), record);
  }
};

// Applying it twice gives the input back, so one function both encodes and decodes. Digits,
// punctuation and the bytes of non-ASCII letters stay as they are, which keeps paths and GUIDs in
// shape.
TEST(Rot13, MovesAsciiLettersOnly) {
  EXPECT_EQ(rot13("Uryyb, Jbeyq! 123"), "Hello, World! 123");
  EXPECT_EQ(rot13(rot13("C:\\Zz\\Ää.exe")), "C:\\Zz\\Ää.exe");
  EXPECT_EQ(rot13("{7P5N40RS-N0SO-4OSP-874N-P0S2R0O9SN8R}"),
            "{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}");
}

// A leading quote means the path runs to the closing quote. Otherwise it ends at the first space,
// even inside a folder name: "C:\Program Files" gives "C:\Program". A tab does not end it. An
// unclosed quote falls back to the space rule and keeps its quote. Outer white space is trimmed
// first, the wide U+3000 included, and variables are not expanded.
TEST(ExePathFromCommandLine, TakesTheQuotedPathOrTheTextUpToTheFirstSpace) {
  const struct {
    const char* command;
    const char* exe;
  } cases[] = {
      {"\"C:\\Program Files\\App\\app.exe\" --minimized", "C:\\Program Files\\App\\app.exe"},
      {"  C:\\Program Files\\App\\app.exe -x  ", "C:\\Program"},
      {"\"\" rest", ""},
      {"\"C:\\unclosed\\app.exe -x", "\"C:\\unclosed\\app.exe"},
      {"", ""},
      {" \t ", ""},
      {"app.exe", "app.exe"},
      {"\u3000\"quoted\"\u3000", "quoted"},
      {"C:\\a\\b.exe\t-x", "C:\\a\\b.exe\t-x"},
      {"%ProgramFiles%\\App\\app.exe /s", "%ProgramFiles%\\App\\app.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(exe_path_from_command_line(c.command), c.exe) << c.command;
}

// Records of both kinds are searched for names that end with the given text, ignoring case, and
// the latest launch wins. For tool.exe the candidates are 100, 40 and 35 days old, so the answer
// is 35.
TEST_F(StartupStepTest, UsageLookupKeepsTheMostRecentLaunchBySuffix) {
  used(kPrograms, "C:\\Apps\\Tool\\tool.exe", usage_record(kNow - 100 * kDay));
  used(kShortcuts, "D:\\Other\\TOOL.EXE", usage_record(kNow - 40 * kDay - 5));
  used(kPrograms, "C:\\Apps\\mytool.exe", usage_record(kNow - 35 * kDay));
  used(kPrograms, "C:\\Apps\\zero.exe", usage_record(0));
  // The launch was two days ago, but a record of 60 bytes ends where the time would begin, so it
  // counts as no record.
  used(kPrograms, "C:\\Apps\\short.exe", usage_record(kNow - 2 * kDay, 60));
  // A launch after the current time is not believed and gives no answer, instead of a negative or
  // huge age.
  used(kPrograms, "C:\\Apps\\future.exe", usage_record(kNow + kDay));
  // One second short of 31 days; whole days are cut, so this is 30.
  used(kPrograms, "C:\\Apps\\edge.exe", usage_record(kNow - 31 * kDay + 1));
  EXPECT_EQ(read_userassist_last_use("tool.exe"), 35u) << "mytool.exe ends with tool.exe";
  EXPECT_EQ(read_userassist_last_use("Tool.EXE"), 35u);
  EXPECT_EQ(read_userassist_last_use("zero.exe"), std::nullopt);
  EXPECT_EQ(read_userassist_last_use("short.exe"), std::nullopt);
  EXPECT_EQ(read_userassist_last_use("future.exe"), std::nullopt);
  EXPECT_EQ(read_userassist_last_use("edge.exe"), 30u);
  EXPECT_EQ(read_userassist_last_use("unknown.exe"), std::nullopt);
  // Every name ends with the empty text, so without a special case this would return the latest
  // launch of some unrelated program.
  EXPECT_EQ(read_userassist_last_use(""), std::nullopt);
}

// A missing key is an ordinary state and not an error: the lookup just has no answer.
TEST_F(StartupStepTest, NoUsageKeyMeansNoRecord) {
  EXPECT_EQ(read_userassist_last_use("tool.exe"), std::nullopt);
}

TEST_F(StartupStepTest, FindsEntriesNotInRecentUseUserFirst) {
  // The entries come in the order the registry lists them: the order they were made.
  if (testing::running_under_wine())
    GTEST_SKIP() << "wine lists a key's values by name, not in the order they were made";
  using platform::RegistryHive;
  const auto HKCU = RegistryHive::CurrentUser;
  const auto HKLM = RegistryHive::LocalMachine;
  // Written first but expected last, which shows that the user's entries come before the machine's
  // whatever the order of writing.
  run(HKLM, "MachineTool", RegistryValue::of_string("C:\\Machine\\tool.exe"));
  run(HKCU, "Spotify",
      RegistryValue::of_string("\"C:\\Users\\u\\Spotify\\Spotify.exe\" /minimized"));
  run(HKCU, "Recent", RegistryValue::of_string("C:\\Recent\\recent.exe"));
  run(HKCU, "Month", RegistryValue::of_string("C:\\Month\\month.exe"));
  run(HKCU, "Unquoted", RegistryValue::of_string("C:\\Program Files\\Foo\\foo.exe --bg"));
  // Not text, so there is no command to read and the entry is skipped.
  run(HKCU, "Counter", RegistryValue::of_dword(1));
  // The path has 26 characters; the explicit length of 28 keeps the two zero bytes after it, which
  // the scan must strip from the result.
  run(HKCU, "Expand",
      RegistryValue::of_expand_string(std::string("%LOCALAPPDATA%\\App\\app.exe\0\0", 28)));
  // The strings are joined by a line break and the empty ones at the end are dropped. As there is
  // no space in the joined text, all of it is taken as the path.
  run(HKCU, "Multi", RegistryValue::of_multi_string({"C:\\M\\m.exe", "second", "", ""}));
  // The two kinds give 100 and 40 days for the same program; the finding has to report 40.
  used(kPrograms, "C:\\Users\\u\\Spotify\\Spotify.exe", usage_record(kNow - 100 * kDay));
  used(kShortcuts, "C:\\Users\\u\\Spotify\\Spotify.exe", usage_record(kNow - 40 * kDay));
  // 30 days and 23 hours count as 30, which is still recent use, so this entry is left out. The
  // next one, at exactly 31 days, is listed.
  used(kPrograms, "C:\\Recent\\recent.exe", usage_record(kNow - 30 * kDay - 23 * 3600));
  used(kPrograms, "C:\\Month\\month.exe", usage_record(kNow - 31 * kDay));
  used(kPrograms, "C:\\Machine\\tool.exe", usage_record(kNow - 400 * kDay));

  const auto found = scan_startup_candidates(400);
  // Eight entries were written; the recently used one and the number are missing.
  ASSERT_EQ(found.size(), 6u);
  EXPECT_EQ(found[0], (AgentStartupCandidate{
                          apps::friendly_app_name("Spotify", "C:\\Users\\u\\Spotify\\Spotify.exe"),
                          "Spotify", "C:\\Users\\u\\Spotify\\Spotify.exe",
                          "Not launched in 40 days", 40u, 0.027 * 400, "Disable from startup"}));
  EXPECT_EQ(found[0].name, "Spotify");
  // The saving grows with the grid intensity passed to the scan: 0.027 times 400 is 10.8 g.
  EXPECT_DOUBLE_EQ(found[0].co2_savings_g, 10.8);
  EXPECT_THAT(found, ElementsAre(Field(&AgentStartupCandidate::raw_name, "Spotify"),
                                 Field(&AgentStartupCandidate::raw_name, "Month"),
                                 Field(&AgentStartupCandidate::raw_name, "Unquoted"),
                                 Field(&AgentStartupCandidate::raw_name, "Expand"),
                                 Field(&AgentStartupCandidate::raw_name, "Multi"),
                                 Field(&AgentStartupCandidate::raw_name, "MachineTool")));
  EXPECT_EQ(found[1].reason, "Not launched in 31 days");
  // The unquoted path is cut at its first space, and no usage record ends with what remains. That
  // gives the reason for unknown use, with no number of days.
  EXPECT_EQ(found[2].exe, "C:\\Program");
  EXPECT_EQ(found[2].reason, "No usage record found");
  EXPECT_EQ(found[2].last_used_days_ago, std::nullopt);
  EXPECT_EQ(found[3].exe, "%LOCALAPPDATA%\\App\\app.exe");
  EXPECT_EQ(found[4].exe, "C:\\M\\m.exe\nsecond");
  EXPECT_EQ(found[5].reason, "Not launched in 400 days");
}

// Findings are not merged across the hives. They compare equal, so a finding does not tell which
// key it came from. A grid intensity of 0 still lists the entries, only with no saving.
TEST_F(StartupStepTest, AProgramInBothKeysGivesTwoFindings) {
  run(RegistryHive::CurrentUser, "Helper", RegistryValue::of_string("C:\\h\\helper.exe"));
  run(RegistryHive::LocalMachine, "Helper", RegistryValue::of_string("C:\\h\\helper.exe"));
  const auto found = scan_startup_candidates(0);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], found[1]);
  EXPECT_EQ(found[0].co2_savings_g, 0.0);
}

// None of these entries has a usage record, so all three would be listed otherwise. The program's
// own name is left out in either hive and whatever its case, while a longer name that only starts
// with it stays.
TEST_F(StartupStepTest, LeavesThisProgramsOwnEntryOut) {
  // As the program writes it at start-up, never launched through Explorer.
  run(RegistryHive::CurrentUser, "Tovra",
      RegistryValue::of_string("\"/opt/tovra/tovra\" --hidden"));
  run(RegistryHive::LocalMachine, "TOVRA", RegistryValue::of_string("C:\\Tovra\\Tovra.exe"));
  run(RegistryHive::CurrentUser, "Tovra Helper", RegistryValue::of_string("C:\\t\\helper.exe"));
  EXPECT_THAT(scan_startup_candidates(400),
              ElementsAre(Field(&AgentStartupCandidate::raw_name, "Tovra Helper")));
}

// No entries give an empty list and not an error.
TEST_F(StartupStepTest, EmptyRunKeysFindNothing) {
  EXPECT_THAT(scan_startup_candidates(400), IsEmpty());
}

}  // namespace
}  // namespace tovra::agent
