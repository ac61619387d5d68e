#include "platform/windows_command_line.hpp"

namespace tovra::platform {

std::string quote_windows_argument(std::string_view arg) {
  // Explorer reads its own line and splits at commas outside quotes; every other program takes a
  // quoted word with a comma as the same argument.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\",") == std::string_view::npos)
    return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a double quote follows them.
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string windows_command_line(std::string_view program, std::span<const std::string> args) {
  std::string line = "\"" + std::string(program) + "\"";
  for (const auto& arg : args) {
    line.push_back(' ');
    line += quote_windows_argument(arg);
  }
  return line;
}

}  // namespace tovra::platform
