/*
 * Checks the command-line builder in two directions without needing Windows: its text must equal
 * the line in the shared case table, and a small splitter must turn that text back into the same
 * arguments.
 */
#include "platform/windows_command_line.hpp"

#include <gtest/gtest.h>

#include "platform/windows_command_line_cases.hpp"

namespace tovra::platform {
namespace {

// The splitting rules every Windows program applies to the words after its own name.
std::vector<std::string> split_like_windows(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
      // Backslashes count as escapes only before a quote, so the whole run is read first. Three
      // and a quote give one backslash and a literal quote; two and a quote give one backslash and
      // switch quoting.
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg.push_back('"');
        } else {
          quoted = !quoted;
        }
        continue;
      }
      arg.append(backslashes, '\\');
      if (i == line.size()) break;
      if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
      arg.push_back(line[i]);
    }
    // Added even when empty, so a bare pair of quotes yields an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  for (const auto& c : command_line_cases::cases()) {
    const auto line = windows_command_line("C:\\p.exe", c.args);
    EXPECT_EQ(line, "\"C:\\p.exe\"" + c.line);
    // The quoted program takes 10 characters, 8 for the path and 2 quotes, so the splitter sees
    // only what follows it.
    EXPECT_EQ(split_like_windows(std::string_view(line).substr(10)), c.args) << line;
  }
}

TEST(WindowsCommandLine, TheProgramPathIsOneWordEvenWithBlanks) {
  EXPECT_EQ(windows_command_line("C:\\Program Files\\x\\y.exe", std::vector<std::string>{"a"}),
            "\"C:\\Program Files\\x\\y.exe\" a");
}

}  // namespace
}  // namespace tovra::platform
