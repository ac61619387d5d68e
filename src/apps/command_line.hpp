#pragma once
// Windows command lines and paths, read by Windows rules on every platform: "\" and "/" both
// separate folders, a drive letter is part of the path, and a path with blanks is quoted.
// (std::filesystem on Linux would take "C:\App\uninst.exe" for one file name.)
#include <optional>
#include <string>
#include <string_view>

namespace tovra::apps {

// The part of a Windows path after its last "\" or "/": the whole path without either, empty
// when it ends with one.
std::string_view windows_file_name(std::string_view path);

// The program path a command line starts, when it names one: the text inside a leading pair of
// double quotes (possibly empty), else the text up to the first white space. Nothing for a
// blank command, one starting with "msiexec" (any case) or a quote that is never closed.
std::optional<std::string> exe_path_from_command(std::string_view command);

// The lower-case file name of the program a command line starts, without ".exe"; empty when
// none can be taken. Used as the merge key of startup entries and by the display names.
std::string exe_name_from_command(std::string_view command);

}  // namespace tovra::apps
