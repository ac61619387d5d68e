/*
 * Checks that a startup entry's name reaches PowerShell as plain data and that the run's outcome
 * comes back as the right text. The script templates are compared with their source files, then
 * filled with awkward names, and a small reader that follows PowerShell's quoting rules recovers
 * the value. The later tests go through toggle(), which installs a fake powershell with one
 * scripted reply, calls set_startup_entry_state and returns the answer, the captured stderr and
 * the recorded calls. Decoding the recorded argument ties both halves together: what was sent must
 * equal the filled template after powershell_utf8_script.
 */
#include "apps/startup_toggle.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/powershell_text.hpp"
#include "scripts/embedded_scripts.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::apps {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::filesystem::path kSource(TOVRA_SOURCE_DIR);

// What PowerShell does with the argument of -EncodedCommand: base64, then UTF-16LE.
std::string decode_encoded_command(const std::string& encoded) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : encoded) {
    if (c == '=') break;
    const auto digit =
        std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
            .find(c);
    EXPECT_NE(digit, std::string_view::npos) << "not base64: " << c;
    // Older bits fall off the top of the 32-bit value, and the cast below keeps just the newest
    // whole byte. For "JAA=", J is 9 and A is 0: after two digits count is 12, so 576 >> 4 gives
    // 0x24 and 4 bits stay pending; the third digit completes 0x00. Those two bytes are the
    // UTF-16LE form of "$".
    bits = (bits << 6) | static_cast<std::uint32_t>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  EXPECT_EQ(bytes.size() % 2, 0u);
  std::string out;
  // Appends one code point as UTF-8, because the expected script is held as UTF-8. U+00FC takes
  // the two-byte branch and becomes C3 BC.
  const auto put = [&](char32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = bytes[i] | (bytes[i + 1] << 8);
    // Characters above U+FFFF arrive as two units and must be joined before encoding. D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step of i skips the second
    // unit.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    put(unit);
  }
  return out;
}

// The typographic quotes take three bytes in UTF-8 and the ASCII one takes a single byte, so the
// caller needs len to step over the match. len is written only when the answer is true. `at` may
// equal the size of s, which answers false, but substr throws beyond that.
bool is_quote_at(std::string_view s, std::size_t at, std::size_t& len) {
  for (const std::string_view q : {"'", "\u2018", "\u2019", "\u201A", "\u201B"}) {
    if (s.substr(at).starts_with(q)) {
      len = q.size();
      return true;
    }
  }
  return false;
}

// Reads a PowerShell single-quoted string that starts at `at` (on its opening quote) the way
// PowerShell does: any single-quote character ends it unless another one follows. Answers the
// value and moves `at` past the closing quote.
std::string read_single_quoted(std::string_view s, std::size_t& at) {
  std::size_t len = 0;
  EXPECT_TRUE(is_quote_at(s, at, len));
  at += len;
  std::string value;
  while (at < s.size()) {
    if (is_quote_at(s, at, len)) {
      std::size_t next_len = 0;
      // A quote followed by another quote stands for one character, and the second of the two is
      // the one kept: O''Brien reads as O'Brien. They need not be the same kind of quote, so a
      // name with a curly quote left undoubled would end the string early here.
      if (!is_quote_at(s, at + len, next_len)) {
        at += len;
        return value;
      }
      value.append(s.substr(at + len, next_len));
      at += len + next_len;
      continue;
    }
    value += s[at++];
  }
  ADD_FAILURE() << "string never closed";
  return value;
}

constexpr std::string_view kNameLine = "$name = '__NAME__'";

// A second placeholder would put the name somewhere the quoting was not made for, so the two
// toggle scripts must hold exactly one, and they must hold the whole quoted assignment. The array
// order matters, since the checks pick the scripts by index.
TEST(StartupToggleScripts, HoldTheNameOnceAsASingleQuotedValueAndMatchTheirFiles) {
  const struct {
    std::string_view file, text;
  } scripts[] = {{"startup_disable.ps1", scripts::startup_disable_ps1()},
                 {"startup_enable.ps1", scripts::startup_enable_ps1()},
                 {"startup_list.ps1", scripts::startup_list_ps1()}};
  for (const auto& s : scripts) {
    EXPECT_EQ(s.text, testing::read_file(kSource / "scripts" / s.file)) << s.file;
  }
  for (const auto& s : {scripts[0], scripts[1]}) {
    const auto first = s.text.find(kStartupNamePlaceholder);
    ASSERT_NE(first, std::string_view::npos) << s.file;
    EXPECT_EQ(s.text.find(kStartupNamePlaceholder, first + 1), std::string_view::npos) << s.file;
    EXPECT_NE(s.text.find(kNameLine), std::string_view::npos) << s.file;
  }
  // The listing takes no value from outside.
  EXPECT_EQ(scripts[2].text.find(kStartupNamePlaceholder), std::string_view::npos);
}

// Each name tries a different way out of the literal: straight and curly quotes, statement
// separators, variable expansion, or a quote right beside the closing one. The emoji also makes
// the decoder join a surrogate pair.
const std::string kHostileNames[] = {
    "Spotify",
    "O'Brien's tool",
    "a\u2018b\u2019c\u201Ad\u201Be",
    "'; Remove-Item -Recurse C:\\ ; '",
    "\u2019) ; calc ; (\u2018",
    "say \"hi\" $(calc) `n $env:PATH",
    "''''",
    "ends with quote'",
    "\U0001F600 emoji and \u00FCml\u00E4uts",
};

TEST(StartupToggleScript, EveryNameArrivesIntactAsTheNameValue) {
  for (const bool enabled : {false, true}) {
    const std::string_view template_text =
        enabled ? scripts::startup_enable_ps1() : scripts::startup_disable_ps1();
    // The 9 is the length of "$name = '", so `before` ends with the opening quote and `at` below
    // can start on it.
    const auto before = template_text.substr(0, template_text.find(kNameLine) + 9);
    const auto after = template_text.substr(template_text.find(kNameLine) + kNameLine.size());
    for (const auto& name : kHostileNames) {
      const auto script = startup_toggle_script(name, enabled);
      ASSERT_TRUE(std::string_view(script).starts_with(before)) << name;
      std::size_t at = before.size() - 1;  // on the opening quote
      EXPECT_EQ(read_single_quoted(script, at), name);
      // Nothing of the name spills past the literal: the rest is the template's own text.
      EXPECT_EQ(std::string_view(script).substr(at), after) << name;
    }
  }
}

struct Run {
  std::expected<std::string, std::string> answer;
  std::string log;
  std::vector<testing::FakeCall> calls;
};

// The fake lives only as long as this call, so each run starts with an empty call list. The braces
// in the return evaluate left to right, and the calls are copied out before `tools` is destroyed.
// GoogleTest allows one stderr capture at a time, so each capture has to be collected here.
Run toggle(const std::string& name, bool enabled, const testing::FakeRule& rule) {
  testing::FakeTools tools;
  tools.install("powershell", {rule});
  ::testing::internal::CaptureStderr();
  auto answer = set_startup_entry_state(name, enabled);
  return {std::move(answer), ::testing::internal::GetCapturedStderr(), tools.calls("powershell")};
}

// The reply always says "disable" and "x", whatever was asked, so this also pins that those two
// fields are not compared with the request. Line breaks around the JSON are trimmed from the
// answer.
TEST(SetStartupEntryState, SendsExactlyTheEncodedScriptWithTheNameInside) {
  const std::string out = R"({"action":"disable","name":"x","found":true,"errors":[]})";
  for (const bool enabled : {false, true}) {
    for (const auto& name : kHostileNames) {
      const auto run = toggle(name, enabled, {.stdout_text = "\r\n" + out + "\n"});
      EXPECT_EQ(run.answer, out) << name;
      ASSERT_EQ(run.calls.size(), 1u);
      ASSERT_EQ(run.calls[0].args.size(), 4u);
      EXPECT_EQ(run.calls[0].args[0], "-NoProfile");
      EXPECT_EQ(run.calls[0].args[1], "-NonInteractive");
      EXPECT_EQ(run.calls[0].args[2], "-EncodedCommand");
      EXPECT_EQ(decode_encoded_command(run.calls[0].args[3]),
                platform::powershell_utf8_script(startup_toggle_script(name, enabled)))
          << name;
    }
  }
}

TEST(SetStartupEntryState, EncodedEnableScriptFitsAWindowsCommandLine) {
  // CreateProcess takes at most 32767 characters, program path included.
  const auto run = toggle(std::string(260, 'n'), true, {.stdout_text = R"({"found":true})"});
  ASSERT_EQ(run.calls.size(), 1u);
  // Base64 over UTF-16 costs about 8 characters for every 3 of script, so the 260 letters alone
  // take some 693. The 200 leaves room for the rest of the command line.
  EXPECT_LT(run.calls[0].args[3].size() + 200, 32767u);
}

TEST(SetStartupEntryState, RefusesABlankNameBeforeStartingAnything) {
  // The last name is a no-break space and an ideographic space, so blank means Unicode white space
  // and not just ASCII. The fake would report success, which makes a missed check show up in the
  // answer.
  for (const std::string name : {"", " ", "\t\r\n", "\u00A0\u3000"}) {
    for (const bool enabled : {false, true}) {
      const auto run = toggle(name, enabled, {.stdout_text = R"({"found":true})"});
      EXPECT_EQ(
          run.answer,
          std::unexpected(std::string(enabled ? "Cannot enable a startup entry without a name"
                                              : "Cannot disable a startup entry without a name")));
      EXPECT_TRUE(run.calls.empty());
    }
  }
}

// The rows fix which check wins. A non-zero exit code fails even when stdout says found, then
// comes empty output, then the value of "found", which must be the boolean true in a top-level
// object: the text "true" or an array around the object counts as not found.
TEST(SetStartupEntryState, AnswersEachFailureWithItsOwnText) {
  const std::string not_found = R"({"action":"disable","name":"Tool","found":false})";
  const struct {
    bool enabled;
    testing::FakeRule rule;
    std::string error;
  } cases[] = {
      {false,
       {.stdout_text = "{}", .stderr_text = "\n Access is denied. \n", .exit_code = 1},
       "Failed to disable 'O'Brien': Access is denied."},
      {true,
       {.stdout_text = "{\"found\":true}", .stderr_text = "boom", .exit_code = 2},
       "Failed to enable 'O'Brien': boom"},
      {true, {.stdout_text = " \r\n"}, "Empty response from PowerShell while enabling 'O'Brien'"},
      {false, {}, "Empty response from PowerShell while disabling 'O'Brien'"},
      {false,
       {.stdout_text = not_found},
       "Could not find startup entry to disable for 'O'Brien'. It may be managed by the "
       "application itself. Raw: " +
           not_found},
      {true,
       {.stdout_text = R"({"found":"true"})"},
       "Could not find startup entry to enable for 'O'Brien'. It may be managed by the "
       "application itself. Raw: {\"found\":\"true\"}"},
      {true,
       {.stdout_text = R"([{"found":true}])"},
       "Could not find startup entry to enable for 'O'Brien'. It may be managed by the "
       "application itself. Raw: [{\"found\":true}]"},
  };
  for (const auto& c : cases) {
    const auto run = toggle("O'Brien", c.enabled, c.rule);
    EXPECT_EQ(run.answer, std::unexpected(c.error));
  }

  const auto garbled = toggle("O'Brien", false, {.stdout_text = "WARNING: oops"});
  ASSERT_FALSE(garbled.answer);
  EXPECT_THAT(garbled.answer.error(), StartsWith("Unparseable PowerShell output: "));
  EXPECT_THAT(garbled.answer.error(), ::testing::EndsWith(" (raw: WARNING: oops)"));
  // The parser's own wording is left open, but something must stand between the two fixed parts.
  EXPECT_GT(garbled.answer.error().size(),
            std::string("Unparseable PowerShell output:  (raw: WARNING: oops)").size());

  // Called directly because toggle() would install a powershell again. The tools stay hidden until
  // env goes out of scope, so this part comes last.
  testing::ScopedEnv env;
  testing::hide_windows_tools(env);
  EXPECT_EQ(set_startup_entry_state("Tool", false),
            std::unexpected(std::string("Failed to run PowerShell: No such file or directory")));
}

TEST(SetStartupEntryState, LogsTheRunTheRestoreResultsAndTheScriptsOwnErrors) {
  const std::string out =
      R"({"action":"enable","name":"Tool","flag":2,"restore_results":[)"
      R"({"scope":"HKCU_Run","source":"backup","command":"\"C:\\t\\tool.exe\" -q"},)"
      R"({"scope":"HKLM_Run","action":"restore_failed","reason":"no_backup_no_shortcut_no_app_path"},)"
      R"({"scope":5}],"modified":["HKCU:\\x:flipped"],)"
      R"("errors":["HKLM:\\y: Requested registry access is not allowed."],"found":true})";
  const auto run = toggle("Tool", true, {.stdout_text = out, .stderr_text = "warn\n"});
  EXPECT_EQ(run.answer, out);  // the errors do not turn a change into a failure
  EXPECT_EQ(run.log,
            "[startup-toggle] name=Tool enabled=true stdout=" + out +
                " stderr=warn\n"
                "[startup-enable] name=Tool scope=HKCU_Run source=backup action=- reason=- "
                "command=\"C:\\t\\tool.exe\" -q\n"
                "[startup-enable] name=Tool scope=HKLM_Run source=- action=restore_failed "
                "reason=no_backup_no_shortcut_no_app_path command=\n"
                "[startup-enable] name=Tool scope=? source=- action=- reason=- command=\n"
                "[startup-toggle] name=Tool errors=HKLM:\\y: Requested registry access is not "
                "allowed.\n");

  // Disabling never reports restore results, even when the output holds some.
  const auto off = toggle("Tool", false, {.stdout_text = out});
  EXPECT_THAT(off.log, ::testing::Not(HasSubstr("[startup-enable]")));
}

}  // namespace
}  // namespace tovra::apps
