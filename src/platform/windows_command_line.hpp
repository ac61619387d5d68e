#pragma once
// A Windows program receives one command line, not an argument vector; it splits the line itself
// (CommandLineToArgvW and the C runtime follow the same rules). These build a line that splits
// back into exactly the arguments given.
#include <span>
#include <string>
#include <string_view>

namespace tovra::platform {

// `arg` as it must stand in a command line: unchanged when it has no blank, tab, line break,
// double quote or comma and is not empty; otherwise in double quotes, with every double quote
// escaped and the backslashes before a double quote (or before the closing quote) doubled.
std::string quote_windows_argument(std::string_view arg);

// The program's path in double quotes (a path cannot hold one, and the first word is split by
// other rules), then each argument quoted as above, separated by blanks.
std::string windows_command_line(std::string_view program, std::span<const std::string> args);

}  // namespace tovra::platform
