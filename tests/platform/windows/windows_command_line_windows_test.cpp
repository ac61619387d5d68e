/*
 * Checks the command-line builder against the system's own parser: each shared case is joined into
 * one line, widened, split by CommandLineToArgvW and compared with the arguments it began with.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <shellapi.h>

#include "platform/windows/wide_text.hpp"
#include "platform/windows_command_line.hpp"
#include "platform/windows_command_line_cases.hpp"

namespace tovra::platform {
namespace {

TEST(WindowsCommandLineOnWindows, TheSystemSplitsEachLineBackIntoItsArguments) {
  for (const auto& c : command_line_cases::cases()) {
    const auto line = windows::wide_from_utf8(windows_command_line("C:\\p.exe", c.args));
    int count = 0;
    // The array and its strings are one allocation, so the words are copied out before the single
    // LocalFree.
    LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> split;
    for (int i = 1; i < count; ++i) split.push_back(windows::utf8_from_wide(argv[i]));
    const std::string program = count > 0 ? windows::utf8_from_wide(argv[0]) : "";
    ::LocalFree(argv);
    EXPECT_EQ(program, "C:\\p.exe");
    EXPECT_EQ(split, c.args) << windows::utf8_from_wide(line);
  }
}

}  // namespace
}  // namespace tovra::platform
