#include "device/system_actions.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "device_test_support.hpp"
#include "platform/utf8_path.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::device {
namespace {

using testing_support::wait_for_calls;
using Strings = std::vector<std::string>;

constexpr std::string_view kSaver = "a1841308-3541-4fab-bc81-f71556f20b4a";
constexpr std::string_view kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr std::string_view kHigh = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";

std::string scheme_line(std::string_view guid, std::string_view name) {
  return "Power Scheme GUID: " + std::string(guid) + "  (" + std::string(name) + ")\r\n";
}

TEST(ReadActivePowerMode, NamesTheFirstKnownSchemeInTheOutput) {
  struct Case {
    std::string output;
    int exit_code;
    std::string expected;
  };
  std::string upper(kHigh);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {scheme_line(kSaver, "Power saver"), 0, "eco"},
      {scheme_line(kBalanced, "Balanced"), 0, "balanced"},
      {scheme_line(kHigh, "High performance"), 0, "performance"},
      {scheme_line(upper, "High performance"), 0, "performance"},
      // Saver is looked for first, wherever it stands.
      {scheme_line(kHigh, "x") + scheme_line(kSaver, "y"), 0, "eco"},
      {scheme_line("11111111-2222-3333-4444-555555555555", "Custom"), 0, "unknown"},
      {"", 0, "unknown"},
      // The exit status is not looked at.
      {scheme_line(kBalanced, "Balanced"), 1, "balanced"},
  };
  for (const auto& c : cases) {
    testing::FakeTools tools;
    tools.install("powercfg", {{.stdout_text = c.output, .exit_code = c.exit_code}});
    EXPECT_EQ(read_active_power_mode(), c.expected) << c.output;
    const auto calls = tools.calls("powercfg");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, Strings{"/getactivescheme"});
  }
}

TEST(ApplyPowerMode, RefusesAnythingButTheExactModeNamesBeforeStartingAProgram) {
  testing::FakeTools tools;
  tools.install("powercfg", {{}});
  for (const std::string mode :
       {"Eco", "eco ", " balanced", "PERFORMANCE", "turbo", "unknown", ""}) {
    const auto outcome = apply_power_mode(mode);
    ASSERT_FALSE(outcome) << mode;
    EXPECT_EQ(outcome.error(), "Invalid power mode") << mode;
  }
  EXPECT_FALSE(tools.was_called("powercfg"));
}

TEST(ApplyPowerMode, HandsTheModesSchemeToPowercfgAndReadsItsExitCode) {
  const std::pair<std::string, std::string_view> modes[] = {
      {"eco", kSaver}, {"balanced", kBalanced}, {"performance", kHigh}};
  for (const auto& [mode, guid] : modes) {
    testing::FakeTools tools;
    tools.install("powercfg", {{.stdout_text = "noise", .stderr_text = "noise"}});
    EXPECT_TRUE(apply_power_mode(mode)) << mode;
    const auto calls = tools.calls("powercfg");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (Strings{"/setactive", std::string(guid)}));
  }
  testing::FakeTools failing;
  failing.install("powercfg", {{.stderr_text = "Invalid Parameters", .exit_code = 1}});
  const auto outcome = apply_power_mode("eco");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "powercfg /setactive failed");
}

TEST(ShutdownTools, PassTheirArgumentsAndAnswerTheirTexts) {
  testing::FakeTools tools;
  tools.install("shutdown", {{.stdout_text = "ignored"}});
  EXPECT_TRUE(restart_now());
  EXPECT_EQ(shutdown_in_five_seconds(), "Shutting down in 5 seconds...");
  const auto calls = tools.calls("shutdown");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (Strings{"/r", "/t", "0"}));
  EXPECT_EQ(calls[1].args, (Strings{"/s", "/t", "5"}));
}

TEST(ShutdownTools, AnswerTheToolsErrorOutputTrimmedForTheRestartOnly) {
  struct Case {
    std::string stderr_text;
    std::string restart_error;
    std::string shutdown_error;
  };
  const Case cases[] = {
      {"Access is denied.(5)\r\n", "Access is denied.(5)", "Access is denied.(5)\r\n"},
      {"  A system shutdown is in progress.(1115)\n\n", "A system shutdown is in progress.(1115)",
       "  A system shutdown is in progress.(1115)\n\n"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    testing::FakeTools tools;
    tools.install("shutdown", {{.stderr_text = c.stderr_text, .exit_code = 5}});
    const auto restart = restart_now();
    ASSERT_FALSE(restart);
    EXPECT_EQ(restart.error(), c.restart_error);
    const auto shutdown = shutdown_in_five_seconds();
    ASSERT_FALSE(shutdown);
    EXPECT_EQ(shutdown.error(), c.shutdown_error);
  }
}

TEST(RestartViaPowershell, StartsRestartComputerWithoutWaitingForIt) {
  testing::FakeTools tools;
  // The restart would take a while; the command answers at once all the same.
  tools.install("powershell", {{.exit_code = 1, .sleep_seconds = 5}});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(restart_via_powershell(), "Restarting...");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  const auto calls = wait_for_calls(tools, "powershell");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (Strings{"-Command", "Restart-Computer -Force"}));
}

TEST(PowerActions, WithoutTheToolsAnswerTheStartErrorWithTheirPrefixes) {
  testing::TempDir empty;
  testing::ScopedEnv env;
  env.set("TOVRA_WINDOWS_TOOLS", empty.path().string());
  const std::string cause = std::generic_category().message(ENOENT);
  EXPECT_EQ(read_active_power_mode().error(), cause);
  EXPECT_EQ(apply_power_mode("eco").error(), cause);
  EXPECT_EQ(restart_now().error(), "Failed to invoke shutdown: " + cause);
  EXPECT_EQ(restart_via_powershell().error(), "Failed to restart: " + cause);
  EXPECT_EQ(shutdown_in_five_seconds().error(), "Failed to shutdown: " + cause);
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

TEST(PowerActions, AProgramThatCannotBeStartedGivesTheSystemsText) {
  testing::FakeTools tools;
  // Present but not executable by anyone: the start itself fails.
  testing::write_file(tools.folder() / "shutdown", "#!/bin/sh\n");
  std::filesystem::permissions(tools.folder() / "shutdown", std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  const auto outcome = restart_now();
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("Failed to invoke shutdown: ")) << outcome.error();
  EXPECT_GT(outcome.error().size(), std::string("Failed to invoke shutdown: ").size());
}

class OpenFileLocation : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::FakeTools tools;
  void SetUp() override {
    std::filesystem::create_directories(dir / "Documents" / "Sub folder");
    testing::write_file(dir / "Documents" / "report.pdf", "%PDF");
    tools.install("explorer", {{}});
  }
};

TEST_F(OpenFileLocation, ShowsTheFolderThatHoldsTheFile) {
  const auto documents = (dir / "Documents").string();
  const std::pair<std::string, std::string> cases[] = {
      {documents + "/report.pdf", documents},
      {documents + "/missing.txt", documents},  // the folder is what must exist
      {documents + "/Sub folder/", documents},
      {documents + "/Sub folder", documents},
  };
  std::size_t expected_calls = 0;
  for (const auto& [path, folder] : cases) {
    ASSERT_TRUE(open_file_location(path)) << path;
    const auto calls = wait_for_calls(tools, "explorer", ++expected_calls);
    ASSERT_EQ(calls.size(), expected_calls) << path;
    EXPECT_EQ(calls.back().args, Strings{folder}) << path;
  }
}

TEST_F(OpenFileLocation, DoesNothingForARootOrAnEmptyPath) {
  const std::string root =
      platform::utf8_from_path(std::filesystem::temp_directory_path().root_path());
  for (const std::string& path : {std::string(), root}) {
    EXPECT_TRUE(open_file_location(path)) << path;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(tools.was_called("explorer"));
}

TEST_F(OpenFileLocation, RefusesWhatIsNotAnAbsoluteLocalPathInAnExistingFolder) {
  const auto documents = (dir / "Documents").string();
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "not an absolute path"},
      {"Documents/report.pdf", "not an absolute path"},
      {"-n", "not an absolute path"},
      {"https://example.com/a/b", "not an absolute path"},
      {"file:///etc/passwd", "not an absolute path"},
      {"//server/share/file.txt", "not a local path"},
      {"\\\\server\\share\\file.txt", "not a local path"},
      // The system reads a path only up to a NUL: it would name another file.
      {documents + std::string("/report.pdf\0/x", 14), "the path holds a NUL character"},
      {std::string("\0", 1), "the path holds a NUL character"},
      {documents + "/nowhere/report.pdf", "no such folder"},
      {documents + "/report.pdf/inner", "no such folder"},  // a file is no folder
  };
  for (const auto& [path, reason] : cases) {
    const auto outcome = open_file_location(path);
    ASSERT_FALSE(outcome) << path;
    EXPECT_EQ(outcome.error(), "Failed to open file location: " + reason) << path;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(tools.was_called("explorer"));
}

}  // namespace
}  // namespace tovra::device
