#include "apps/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tovra::apps {
namespace {

TEST(ExePathFromCommand, FollowsWindowsQuotingRules) {
  const struct {
    std::string command;
    std::optional<std::string> path;
  } cases[] = {
      {"\"C:\\Program Files\\App\\uninst.exe\" /S", "C:\\Program Files\\App\\uninst.exe"},
      {"C:\\App\\uninst.exe /S", "C:\\App\\uninst.exe"},
      {"  C:/Tools/x.exe\t--flag ", "C:/Tools/x.exe"},
      {"C:\\App\\uninst.exe", "C:\\App\\uninst.exe"},
      {"\"\" /S", ""},
      {"C:\\App\\a.exe\xE3\x80\x80/x", "C:\\App\\a.exe"},  // ideographic space ends the path
      {"MsiExec.exe /X{1234-5678}", std::nullopt},
      {"  msiexec /I foo", std::nullopt},
      {"\"C:\\Program Files\\App\\uninst.exe /S", std::nullopt},  // never closed
      {"", std::nullopt},
      {" \t ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(exe_path_from_command(c.command), c.path) << c.command;
}

TEST(ExeNameFromCommand, GivesLowerCaseFileNameWithoutExe) {
  const struct {
    std::string command, name;
  } cases[] = {
      {"\"C:\\Program Files\\Foo\\FooBar.exe\" --minimized", "foobar"},
      {"C:\\Program Files\\Foo\\foo.exe", "program"},  // unquoted blank ends the path
      {"C:\\Windows\\System32\\rundll32.exe C:\\x\\y.dll,Entry", "rundll32"},
      {"C:/Apps/Tool.EXE", "tool"},
      {"\"C:\\Apps\\Tool.exe", "tool"},  // no closing quote: the rest is the path
      {"OneDrive.exe /background", "onedrive"},
      {"C:\\Apps\\", ""},
      {"\"", ""},
      {"", ""},
      {"   ", ""},
      {".exe", ""},
      {"C:\\Apps\\\xC3\x96"
       "ffnen.exe",
       "\xC3\xB6"
       "ffnen"},
      {"C:\\Apps\\setup", "setup"},
  };
  for (const auto& c : cases) EXPECT_EQ(exe_name_from_command(c.command), c.name) << c.command;
}

TEST(WindowsFileName, SplitsAtEitherSeparator) {
  EXPECT_EQ(windows_file_name("C:\\App\\uninst.exe"), "uninst.exe");
  EXPECT_EQ(windows_file_name("C:\\App/sub/run.exe"), "run.exe");
  EXPECT_EQ(windows_file_name("run.exe"), "run.exe");
  EXPECT_EQ(windows_file_name("C:\\App\\"), "");
}

}  // namespace
}  // namespace tovra::apps
