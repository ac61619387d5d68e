/*
 * Checks how a tool name becomes a program path and which names are refused. Most tests build a
 * folder of fake tools, change the environment or the files, and then look a name up; the refusal
 * tests also try to run it and look for call logs. The table of places is checked with made-up
 * folders, so it needs no real installation, while the last test uses the system's own programs
 * and is skipped where there are none.
 */
#include "platform/windows_tools.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "platform/process_runners.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

namespace fs = std::filesystem;

TEST(FindWindowsTool, FindsAProgramOnlyInTheToolsFolder) {
  testing::FakeTools tools;
  const auto installed = tools.install("powershell", {});

  EXPECT_EQ(find_windows_tool("powershell"), installed);
  EXPECT_EQ(find_windows_tool("powershell.exe"), installed);
  EXPECT_EQ(find_windows_tool("powershell.EXE"), installed);
  // "sh" is on PATH but not in the tools folder.
  EXPECT_EQ(find_windows_tool("sh"), std::nullopt);
}

// One way for the lookup to fail: the name labels the test and selects its special handling, and
// the function prepares the folder and environment before the lookup.
struct Missing {
  std::string name;
  std::function<void(testing::FakeTools&, testing::ScopedEnv&)> arrange;
};

// Lets a failure show the case's name instead of the raw bytes of the struct.
void PrintTo(const Missing& c, std::ostream* os) {
  *os << c.name;
}

class FindWindowsToolMissing : public ::testing::TestWithParam<Missing> {};

TEST_P(FindWindowsToolMissing, IsNotFound) {
  // Where files carry no execute permission, taking it away changes nothing, so the case could not
  // fail as intended.
  if (GetParam().name == "not_executable" && !testing::files_need_execute_permission())
    GTEST_SKIP() << "files have no execute permission on this system";
  testing::FakeTools tools;
  testing::ScopedEnv env;
  GetParam().arrange(tools, env);
  const auto found = find_windows_tool("powershell");
  // Without a tools folder only the system's own program may be found, where there is one.
  const auto system = testing::system_programs_folder();
  // Only the unset variable may lead to the system's program. The empty variable gets no such
  // allowance and must find nothing, even on a machine that has a real powershell.
  if (GetParam().name == "folder_variable_unset" && system && found) {
    // Searching backwards from position 0 can match only at the start, so this tests that the path
    // found begins with the system folder.
    EXPECT_EQ(found->native().rfind(system->native(), 0), 0u) << *found;
    return;
  }
  EXPECT_EQ(found, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindWindowsToolMissing,
    ::testing::Values(Missing{"folder_variable_unset",
                              [](auto& tools, auto& env) {
                                tools.install("powershell", {});
                                env.unset("TOVRA_WINDOWS_TOOLS");
                              }},
                      Missing{"folder_variable_empty",
                              [](auto& tools, auto& env) {
                                tools.install("powershell", {});
                                env.set("TOVRA_WINDOWS_TOOLS", "");
                              }},
                      Missing{"tool_not_installed", [](auto&, auto&) {}},
                      Missing{"not_executable",
                              [](auto& tools, auto&) {
                                // Replacing the whole permission set, rather than adding to it, is
                                // what removes the execute bits.
                                fs::permissions(tools.install("powershell", {}),
                                                fs::perms::owner_read | fs::perms::owner_write,
                                                fs::perm_options::replace);
                              }},
                      Missing{"a_folder_of_that_name",
                              [](auto& tools, auto&) {
                                // A folder can exist and carry execute permission, so neither
                                // check alone would rule it out as a program.
                                fs::create_directory(tools.folder() / "powershell");
                              }}),
    [](const auto& info) { return info.param.name; });

TEST(FindWindowsTool, RefusesARelativeFolder) {
  testing::FakeTools tools;
  tools.install("powershell", {});
  const auto old_cwd = fs::current_path();
  // From the parent folder the relative name does lead to the installed fake, so finding nothing
  // shows a refusal and not a wrong path.
  fs::current_path(tools.folder().parent_path());
  testing::ScopedEnv env;
  env.set("TOVRA_WINDOWS_TOOLS", tools.folder().filename().string());
  const auto found = find_windows_tool("powershell");
  // The working directory belongs to the whole process, so it is put back before later tests run.
  fs::current_path(old_cwd);
  EXPECT_EQ(found, std::nullopt);
}

class WindowsToolNameRefused : public ::testing::TestWithParam<std::string> {};

// Each name points at a real fake outside the plain-name rule, so only the refusal stops it.
TEST_P(WindowsToolNameRefused, StartsNothing) {
  testing::FakeTools tools;
  const auto inside = tools.install("powershell", {{.stdout_text = "ran"}});
  const auto root = tools.folder().parent_path();
  fs::copy_file(inside, root / "outside");
  fs::create_directory(tools.folder() / "sub");
  fs::copy_file(inside, tools.folder() / "sub" / "powershell");
  // The same file on Windows, where a backslash separates folders too.
  if (!fs::exists(tools.folder() / "sub\\powershell"))
    fs::copy_file(inside, tools.folder() / "sub\\powershell");
  // The absolute path exists only once the fake is installed, so the parameter list carries a
  // marker that is replaced here.
  const std::string name = GetParam() == "<absolute>" ? inside.string() : GetParam();

  EXPECT_EQ(find_windows_tool(name), std::nullopt);
  const std::array<std::string, 1> args{"x"};
  EXPECT_EQ(run_hidden_command(name, args), std::nullopt);
  // An empty result alone would not prove that nothing ran, so the call logs of the fake and its
  // copies are checked as well.
  EXPECT_FALSE(tools.was_called("powershell"));
  EXPECT_FALSE(fs::exists(root / "outside.calls.jsonl"));
  EXPECT_FALSE(fs::exists(tools.folder() / "sub" / "powershell.calls.jsonl"));
  EXPECT_FALSE(fs::exists(tools.folder() / "sub\\powershell.calls.jsonl"));
}

INSTANTIATE_TEST_SUITE_P(Names, WindowsToolNameRefused,
                         ::testing::Values("../outside", "sub/powershell", "sub\\powershell",
                                           "<absolute>", "sub/../powershell", ""),
                         [](const auto& info) {
                           // The index keeps labels unique once punctuation is dropped: the slash
                           // and backslash forms become name_1subpowershell and
                           // name_2subpowershell, and the empty name becomes name_5.
                           std::string label = "name_" + std::to_string(info.index);
                           for (char c : info.param) {
                             // The cast matters because isalnum is undefined for negative char
                             // values other than EOF.
                             if (std::isalnum(static_cast<unsigned char>(c))) label += c;
                           }
                           return label;
                         });

TEST(WindowsToolPlaces, EachProgramIsLookedForWhereWindowsKeepsIt) {
  const WindowsFolders folders{"C:/Windows/System32", "C:/Windows", "C:/Program Files"};
  const std::vector<std::pair<std::string, std::vector<fs::path>>> cases{
      // Explorer is in the Windows folder, not in System32.
      {"explorer.exe", {"C:/Windows/explorer.exe"}},
      {"powershell.exe", {"C:/Windows/System32/WindowsPowerShell/v1.0/powershell.exe"}},
      // Older drivers put nvidia-smi under Program Files only.
      {"nvidia-smi.exe",
       {"C:/Windows/System32/nvidia-smi.exe",
        "C:/Program Files/NVIDIA Corporation/NVSMI/nvidia-smi.exe"}},
      {"taskkill.exe", {"C:/Windows/System32/taskkill.exe"}},
  };
  // Comparing vectors also fixes the order, so System32 has to come before Program Files for
  // nvidia-smi.
  for (const auto& [file, places] : cases) EXPECT_EQ(windows_tool_places(file, folders), places);
  // Without a known Program Files folder only the system folder is asked.
  EXPECT_EQ(windows_tool_places("nvidia-smi.exe", {"S", "W", ""}),
            std::vector<fs::path>{fs::path("S") / "nvidia-smi.exe"});
}

TEST(FindWindowsTool, FindsExplorerInTheWindowsFolder) {
  const auto system = testing::system_programs_folder();
  if (!system) GTEST_SKIP() << "this system keeps no Windows programs";
  testing::ScopedEnv env;
  // With the override gone, the lookup has to use the real Windows folders.
  env.unset("TOVRA_WINDOWS_TOOLS");
  const auto explorer = find_windows_tool("explorer");
  ASSERT_TRUE(explorer);
  // Explorer sits one level above the system programs folder, hence the comparison with its
  // parent.
  EXPECT_EQ(explorer->parent_path(), system->parent_path()) << *explorer;
}

}  // namespace
}  // namespace tovra::platform
