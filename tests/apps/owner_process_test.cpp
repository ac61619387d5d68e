#include "apps/owner_process.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tovra::apps {
namespace {

platform::ProcessInfo process(std::uint32_t pid, std::optional<std::uint32_t> parent,
                              std::optional<std::string> exe) {
  platform::ProcessInfo p;
  p.pid = pid;
  p.parent_pid = parent;
  if (exe) p.exe_path = *exe;
  return p;
}

TEST(NearestOwnerProcess, WalksPastSharedProgramsToTheApplication) {
  const std::vector<platform::ProcessInfo> table{
      process(1, std::nullopt, "C:\\Windows\\explorer.exe"),
      process(10, 1, "C:\\Apps\\Editor\\Editor.exe"),
      process(11, 10, "C:\\Program Files\\nodejs\\NODE.EXE"),
      process(12, 11, "C:\\Windows\\System32\\conhost.exe"),
      process(13, 12, std::nullopt),                // no executable: counts as shared
      process(14, 12, "C:\\Apps\\Tool\\tool.exe"),  // not shared: itself
      process(20, 99, "C:/x/powershell.exe"),       // parent missing from the table
      process(30, std::nullopt, "C:\\x\\msmpeng.exe"),
      process(40, 40, "C:\\x\\smartscreen.exe"),  // its own parent
      process(50, 1, "C:\\Apps\\"),               // path without a file name
  };
  const struct {
    std::uint32_t pid;
    std::optional<std::uint32_t> owner;
  } cases[] = {
      {12, 10},           {13, 10},           {11, 10},           {10, 10}, {14, 14},
      {20, std::nullopt}, {30, std::nullopt}, {40, std::nullopt}, {50, 1},  {77, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_owner_process(c.pid, table), c.owner) << c.pid;
}

TEST(NearestOwnerProcess, ExaminesAtMostTenProcesses) {
  // pid 1 runs the application; 2..11 are a chain of shared programs, 11 deepest.
  std::vector<platform::ProcessInfo> table{process(1, std::nullopt, "C:\\App\\app.exe")};
  for (std::uint32_t pid = 2; pid <= 11; ++pid)
    table.push_back(process(pid, pid - 1, "C:\\Windows\\System32\\conhost.exe"));
  EXPECT_EQ(nearest_owner_process(10, table), 1u);            // 10 examined, the tenth is the app
  EXPECT_EQ(nearest_owner_process(11, table), std::nullopt);  // the app would be the eleventh
}

TEST(SharedChildExeNames, MatchLowerCaseFileNamesExactly) {
  for (const auto name : shared_child_exe_names) EXPECT_TRUE(is_shared_child_exe(name)) << name;
  EXPECT_FALSE(is_shared_child_exe("node"));
  EXPECT_FALSE(is_shared_child_exe("nodejs.exe"));
  EXPECT_FALSE(is_shared_child_exe(""));
}

}  // namespace
}  // namespace tovra::apps
