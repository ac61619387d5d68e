/*
 * Exercises launch_uninstaller, which starts an uninstall command only if its exact text is in the
 * list passed with it. An accepted text then goes one of three ways: a Settings link to explorer,
 * a product code to msiexec, or a program started directly with its arguments. Each of these is a
 * fake that records its calls. Launching does not wait for the program, so the tests poll those
 * records before they compare arguments.
 */
#include "apps/uninstall.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_tools.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::apps {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCode = "{12345678-ABCD-ef01-2345-6789ABCDEF01}";

// Waits for a program started without waiting to leave its trace.
template <typename Ready>
bool eventually(Ready ready) {
  // Tries for about 10 seconds (400 times 25 ms) but returns as soon as the condition holds. The
  // check after the loop covers the last sleep.
  for (int i = 0; i < 400; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return ready();
}

// An uninstaller (the fake program) that logs its arguments; `path` is without the program suffix.
fs::path make_uninstaller(const fs::path& path, const testing::FakeRule& rule = {}) {
  // Commands must be built from the returned path, since the installed program may carry a suffix
  // that `path` lacks.
  return testing::FakeTools::install_program(path, {rule});
}

// Both system tools are replaced before each test body runs, so an accepted command reaches a fake
// and not the real installer or shell.
struct Uninstall : ::testing::Test {
  testing::TempDir dir;
  testing::FakeTools tools;
  Uninstall() {
    tools.install("msiexec", {testing::FakeRule{}});
    tools.install("explorer", {testing::FakeRule{}});
  }
  // Looks at the two system tools only; a test with its own uninstaller has to check that one
  // separately.
  bool nothing_started() const {
    return !tools.was_called("msiexec") && !tools.was_called("explorer");
  }
};

// The comparison is on the whole text: the bare program path is refused although the list holds it
// with quotes and /S, and one leading space is enough to refuse a Settings link. The message shows
// the trimmed text.
TEST_F(Uninstall, RefusesTextsTheListDidNotGiveBeforeStartingAnything) {
  const auto app = make_uninstaller(dir / "App/uninstall");
  const std::vector<std::string> listed{"\"" + app.string() + "\" /S", "ms-settings:appsfeatures"};
  const struct {
    std::string command;
    std::string error;
  } cases[] = {
      {"", "No uninstall command available for this app"},
      {"calc.exe",
       "Failed to launch uninstaller 'calc.exe': not the uninstall command of an "
       "installed app"},
      {app.string(), "Failed to launch uninstaller '" + app.string() +
                         "': not the uninstall command of an installed app"},
      {" ms-settings:appsfeatures",
       "Failed to launch uninstaller 'ms-settings:appsfeatures': "
       "not the uninstall command of an installed app"},
  };
  for (const auto& c : cases) {
    const auto outcome = launch_uninstaller(c.command, listed);
    ASSERT_FALSE(outcome) << c.command;
    EXPECT_EQ(outcome.error(), c.error);
  }
  // A program started by mistake would run in the background, so it gets time to leave a trace
  // before the checks.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(nothing_started());
  EXPECT_FALSE(fs::exists(dir / "App/ran"));
}

TEST_F(Uninstall, OpensOnlyPlainSettingsLinksThroughTheShellAsOneArgument) {
  const std::string good = "MS-SETTINGS:appsfeatures?activationSource=SMI-App-Vendor.App_8wekyb3d";
  const std::vector<std::string> bad{
      "ms-settings:appsfeatures\" & calc.exe & \"",
      "ms-settings:appsfeatures&calc",
      "ms-settings:apps features",
      "ms-settings:",
      "ms-settings:appsfeatures?a=b&c=d",
  };
  // The bad links are listed too, so they pass the list check and it is the link check that has to
  // refuse them. An ampersand is refused even in an ordinary query such as ?a=b&c=d.
  std::vector<std::string> listed = bad;
  listed.push_back(good);
  for (const auto& link : bad) {
    const auto outcome = launch_uninstaller(link, listed);
    ASSERT_FALSE(outcome) << link;
    EXPECT_EQ(outcome.error(),
              "Failed to open Settings (" + link + "): not a plain Settings page link");
  }
  EXPECT_TRUE(nothing_started());

  ASSERT_TRUE(launch_uninstaller(good, listed));
  // The call log exists a moment before its line is written: wait for the line itself.
  ASSERT_TRUE(eventually([&] { return !tools.calls("explorer").empty(); }));
  const auto calls = tools.calls("explorer");
  ASSERT_EQ(calls.size(), 1u);
  // The link arrives with its upper-case scheme unchanged, so case is ignored for matching but not
  // rewritten.
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{good}));
}

TEST_F(Uninstall, StartsTheWindowsInstallerOnlyForAProductCode) {
  const std::string code = kCode;
  // The product code must come straight after the program as /X or /I, in either case; later
  // switches such as /qn are fine. A package path, a property, or a switch ahead of the code is
  // refused. The list passed is the same one, so these refusals come from the installer rule.
  const std::vector<std::string> refused{
      "msiexec",
      "MsiExec.exe /I C:\\Temp\\evil.msi",
      "msiexec /X{12345678-ABCD-ef01-2345-6789ABCDEF01} TRANSFORMS=x.mst",
      "msiexec /X{not-a-code} /qn",
      "msiexec /qn /X" + code,
  };
  for (const auto& command : refused) {
    const auto outcome = launch_uninstaller(command, refused);
    ASSERT_FALSE(outcome) << command;
    EXPECT_TRUE(outcome.error().starts_with("Failed to launch uninstaller 'msiexec': "))
        << outcome.error();
  }
  EXPECT_TRUE(nothing_started());

  const std::vector<std::string> accepted{"MsiExec.exe /X" + code + " /qn /norestart",
                                          "msiexec /i " + code};
  for (const auto& command : accepted) ASSERT_TRUE(launch_uninstaller(command, accepted));
  ASSERT_TRUE(eventually([&] { return tools.calls("msiexec").size() == 2; }));
  auto calls = tools.calls("msiexec");
  std::vector<std::vector<std::string>> args{calls[0].args, calls[1].args};
  // The two installers run side by side and may log in either order. Sorting puts "/X" before
  // "/i", because upper-case letters come first in ASCII.
  std::sort(args.begin(), args.end());
  EXPECT_EQ(args, (std::vector<std::vector<std::string>>{{"/X" + code, "/qn", "/norestart"},
                                                         {"/i", code}}));
}

TEST_F(Uninstall, StartsTheUninstallerProgramWithItsArguments) {
  const auto quoted = make_uninstaller(dir / "Program Files/App/unins000");
  // "<dir>/My" exists, but as a folder: the program is the first start that is a file.
  fs::create_directories(dir / "My");
  const auto unquoted = make_uninstaller(dir / "My Apps/Tool/uninstall");
  // The first row has extra spaces between arguments, which must not create empty ones, and a
  // quoted argument that must stay whole but lose its quotes.
  const struct {
    std::string command;
    fs::path program;
    std::vector<std::string> args;
  } cases[] = {
      {"\"" + quoted.string() + "\"  /SILENT  \"/LOG=a b\"", quoted, {"/SILENT", "/LOG=a b"}},
      {unquoted.string() + " /S", unquoted, {"/S"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> listed{c.command};
    ASSERT_TRUE(launch_uninstaller(c.command, listed)) << c.command;
    ASSERT_TRUE(eventually([&] { return !testing::FakeTools::calls_of(c.program).empty(); }))
        << c.command;
    const auto calls = testing::FakeTools::calls_of(c.program);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, c.args);
  }
}

TEST_F(Uninstall, AnUninstallerIsNotEndedAtTheChildTimeLimit) {
  // A wizard the user reads through outlives the limit that holds every other child.
  testing::ScopedChildTimeLimit limit(std::chrono::milliseconds(200));
  const auto done = dir / "done.txt";
  const auto slow =
      make_uninstaller(dir / "Slow/uninstall",
                       {.sleep_seconds = 1, .write_after_arg = "/LOG", .write_text = "done"});
  // The log path is not quoted, so it reaches the fake as one argument only while the temporary
  // folder has no space in its path.
  const std::vector<std::string> listed{slow.string() + " /S /LOG " + done.string()};
  ASSERT_TRUE(launch_uninstaller(listed[0], listed));
  // The fake sleeps for 1 second against a limit of 200 ms, so the text can appear only if the
  // limit did not end it. Comparing the content also avoids stopping at a file that exists but is
  // still empty.
  EXPECT_TRUE(eventually([&] { return testing::read_file(done) == "done"; }));
}

TEST_F(Uninstall, AProgramThatCannotStartIsALaunchError) {
  const std::string missing = (dir / "Gone Away/uninstall.exe").string();
  // With no file to be found, the message quotes the command whole, arguments included. An
  // unclosed quote is treated the same way. A command of spaces is in the list and is not the
  // empty command, so it fails as a launch, with nothing left between the quotes after trimming.
  const struct {
    std::string command;
    std::string error_start;
  } cases[] = {
      // Never a guess at the first word ("<dir>/Gone"): nothing of that text names a file.
      {missing + " /S", "Failed to launch uninstaller '" + missing + " /S': "},
      {"\"" + missing + " /S", "Failed to launch uninstaller '\"" + missing + " /S': "},
      {"   ", "Failed to launch uninstaller '': "},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> listed{c.command};
    const auto outcome = launch_uninstaller(c.command, listed);
    ASSERT_FALSE(outcome) << c.command;
    EXPECT_TRUE(outcome.error().starts_with(c.error_start)) << outcome.error();
  }
}

}  // namespace
}  // namespace tovra::apps
