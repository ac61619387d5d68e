#pragma once
// The optional ".env" file: environment variables for the process (the e-mail API key, mainly),
// read once at start-up before any other thread exists.
//
// Grammar, kept to what common dotenv loaders agree on:
//   - a leading UTF-8 byte-order mark is skipped; lines end in LF or CRLF;
//   - blank lines and lines whose first non-blank character is '#' are skipped;
//   - KEY=VALUE, with blanks allowed around KEY and after '='; an optional "export " prefix;
//     KEY is [A-Za-z_][A-Za-z0-9_]*;
//   - VALUE unquoted: up to a '#' that follows a blank (a comment), trailing blanks dropped;
//   - VALUE in single quotes: taken literally;
//   - VALUE in double quotes: \n \r \t \" \\ are unescaped, any other backslash stays as it is;
//   - after a closing quote only blanks or a comment may follow; a quoted value is one line;
//   - no variable expansion.
// The first line that breaks these rules (or is not UTF-8) ends the file: the lines before it
// count, the rest is ignored.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::shell {

struct EnvEntry {
  std::string key;
  std::string value;
  bool operator==(const EnvEntry&) const = default;
};

// The assignments of an environment file's text, in order, up to its first malformed line.
std::vector<EnvEntry> parse_env_text(std::string_view text);

// The first regular file named ".env" in `start` or one of its parents, nearest first.
std::optional<std::filesystem::path> find_env_file(const std::filesystem::path& start);

// Finds and reads ".env" from `start` upwards and sets its variables in the process environment;
// a variable that already holds valid text keeps its value. Every failure is silent, and nothing
// is ever logged (the file holds secrets). Returns the file that was read. Not thread-safe:
// call before other threads start.
std::optional<std::filesystem::path> load_env_file(const std::filesystem::path& start);

// The same, starting from the current working folder.
void load_env_file_from_working_folder();

}  // namespace tovra::shell
