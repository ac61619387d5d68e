// The installed-apps and process commands through the router, as the apps, activity and system
// pages call them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "platform/registry.hpp"
#include "platform/this_process.hpp"
#include "shell/invoke.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

namespace fs = std::filesystem;
using platform::RegistryValue;
using testing::answered_text;

// Runs commands against temporary folders and fake programs. `folders` is built from the path of
// `dir`, so their declaration order must stay as it is.
class AppsCommands : public ::testing::Test {
 protected:
  // A missing answer is recorded as a failure and replaced by a default outcome, so callers can
  // read the fields without testing an optional. EXPECT is used because a gtest ASSERT cannot
  // return from a function that yields a value.
  testing::CallOutcome call(const std::string& command, const std::string& args = "{}") {
    auto outcome = testing::call_command(command, args);
    EXPECT_TRUE(outcome) << command << " gave no answer";
    return outcome.value_or(testing::CallOutcome{});
  }
  // Encodes text as a JSON string literal, including its outer quotes. The uninstall command
  // contains quotes, and backslashes in a Windows path, which would break the argument object if
  // pasted in raw.
  static std::string quoted(const std::string& text) {
    return json::dump_compact(json::Ordered(text));
  }

  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  testing::FakeTools tools;
};

TEST_F(AppsCommands, UninstallStartsOnlyWhatTheListedAppsGave) {
  // An installed app whose uninstaller (the fake program) records that it ran.
  const fs::path uninstaller =
      testing::FakeTools::install_program(dir.path() / "Programs/Editor/uninstall", {{}});
  // The program path is quoted in case the temporary path has a blank in it, and `/S` stays
  // outside the quotes so that it reaches the program as a separate argument.
  const std::string command = "\"" + uninstaller.string() + "\" /S";
  const auto key = platform::RegistryKey::create(
      platform::RegistryHive::LocalMachine,
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Editor");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->set_value("DisplayName", RegistryValue::of_string("Editor")));
  ASSERT_TRUE(key->set_value("EstimatedSize", RegistryValue::of_dword(1)));
  ASSERT_TRUE(key->set_value("UninstallString", RegistryValue::of_string(command)));
  tools.install("msiexec", {testing::FakeRule{}});
  tools.install("explorer", {testing::FakeRule{}});

  const auto listed = call("get_installed_apps");
  ASSERT_TRUE(listed.ok) << listed.text;
  const auto apps = json::parse(listed.text);
  // Exactly one app is expected, so entries from the real machine would fail here. The size test
  // also protects the items()[0] access below.
  ASSERT_TRUE(apps && apps->items().size() == 1u) << listed.text;
  EXPECT_EQ(apps->items()[0].find("uninstall_string")->as_string(), command);

  // A bare program, a settings address and an msiexec call: three forms that resemble uninstall
  // commands but match no listed app. The refusal must repeat the text it was given.
  for (const std::string refused : {"calc.exe", "ms-settings:appsfeatures", "msiexec /X{x}"}) {
    const auto outcome = call("uninstall_app", "{\"uninstallString\":" + quoted(refused) + "}");
    EXPECT_FALSE(outcome.ok) << refused;
    EXPECT_EQ(outcome.text, "Failed to launch uninstaller '" + refused +
                                "': not the uninstall command of an installed app");
  }
  // A started program records its call some time after the command has answered. Without this
  // pause the three checks below could pass before a wrongly started one had left its record.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(tools.was_called("msiexec"));
  EXPECT_FALSE(tools.was_called("explorer"));
  EXPECT_TRUE(testing::FakeTools::calls_of(uninstaller).empty());

  const auto outcome = call("uninstall_app", "{\"uninstallString\":" + quoted(command) + "}");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, "null");
  // Polls until the uninstaller has left its record, for at most 400 × 25 ms = 10 seconds. A quick
  // start ends the loop early, and a start that does not happen fails at the size check below.
  for (int i = 0; i < 400 && testing::FakeTools::calls_of(uninstaller).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const auto calls = testing::FakeTools::calls_of(uninstaller);
  ASSERT_EQ(calls.size(), 1u);
  // The stored command must be split into program and arguments: the quoted path is gone and `/S`
  // is all that is passed on.
  EXPECT_EQ(calls[0].args, std::vector<std::string>{"/S"});
}

TEST_F(AppsCommands, LiveProcessesAreTheLargestOfThisMachineWithSortedKeys) {
  const auto outcome = call("get_live_processes");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  const auto rows = answered_text(outcome);
  ASSERT_EQ(rows.kind(), json::Value::Kind::Array);
  // Must come before the first row is read for `previous` below.
  ASSERT_FALSE(rows.items().empty());
  EXPECT_LE(rows.items().size(), 50u);
  // Listed alphabetically. The comparison in the loop is between vectors, so a key that is
  // missing, added or out of order fails the row.
  const std::vector<std::string> keys{
      "cpu_percent",      "disk_read_bytes", "disk_write_bytes", "memory_mb", "name", "pid",
      "run_time_seconds", "status"};
  // Seeded from the first row, which is therefore compared with itself in the first round. Later
  // rows may equal the one before but not exceed it, so ties in memory are accepted.
  double previous = rows.items()[0].find("memory_mb")->as_double();
  for (const auto& row : rows.items()) {
    std::vector<std::string> row_keys;
    for (const auto& member : row.members()) row_keys.push_back(member.first);
    EXPECT_EQ(row_keys, keys);
    const double memory = row.find("memory_mb")->as_double();
    EXPECT_LE(memory, previous);
    previous = memory;
  }
}

TEST_F(AppsCommands, KillProcessRefusesThisProgramWithoutStartingTaskkill) {
  // The fake records being started, which lets the last check tell a refusal made beforehand from
  // a taskkill run that failed.
  tools.install("taskkill", {testing::FakeRule{}});
  // The pid is read at run time because the guard under test compares against the process that
  // runs the command, here the test program itself.
  const auto self = std::to_string(platform::current_process_id());
  const auto outcome = call("kill_process", "{\"pid\":" + self + "}");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "Failed to kill process " + self + ": Tovra does not end itself");
  EXPECT_FALSE(tools.was_called("taskkill"));
}

}  // namespace
}  // namespace tovra::shell
