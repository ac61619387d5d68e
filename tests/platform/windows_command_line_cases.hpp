#pragma once
// Argument vectors and the command lines that carry them, for the portable test and for the test
// that splits each line again with the system's own CommandLineToArgvW.
#include <string>
#include <vector>

namespace tovra::platform::command_line_cases {

struct Case {
  std::vector<std::string> args;
  std::string line;  // after the quoted program "C:\p.exe"
};

inline const std::vector<Case>& cases() {
  static const std::vector<Case> table{
      {{}, ""},
      {{"plain"}, " plain"},
      {{""}, " \"\""},
      {{"two words"}, " \"two words\""},
      {{"tab\there", "line\nbreak"}, " \"tab\there\" \"line\nbreak\""},
      {{"say \"hi\""}, " \"say \\\"hi\\\"\""},
      {{"C:\\Program Files\\"}, " \"C:\\Program Files\\\\\""},
      {{"C:\\dir\\", "a\\\\b"}, " C:\\dir\\ a\\\\b"},
      {{"a\\\"b"}, " \"a\\\\\\\"b\""},
      {{"\\\\\"", "end\\\\ x"}, " \"\\\\\\\\\\\"\" \"end\\\\ x\""},
      {{"-Command", "Get-Item 'x'; \"$a\""}, " -Command \"Get-Item 'x'; \\\"$a\\\"\""},
      {{"caf\u00e9", "\u2603 snow"}, " caf\u00e9 \"\u2603 snow\""},
      // Explorer splits its line at a comma outside quotes.
      {{"C:\\a,b", "--format=csv,noheader"}, " \"C:\\a,b\" \"--format=csv,noheader\""},
  };
  return table;
}

}  // namespace tovra::platform::command_line_cases
