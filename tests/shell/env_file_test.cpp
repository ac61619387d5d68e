/*
 * Checks reading variables from a `.env` file, first as text and then as a change to the process
 * environment. The parser cases turn text into a list of entries, and the loading tests write real
 * files, load them and read the variables back. Two rules run through both halves: a malformed
 * line ends reading but keeps what came before it, and a variable that already holds text wins
 * over the file. The environment and working folder belong to the whole process, so the loading
 * tests have to put them back.
 */
#include "shell/env_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/environment.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

namespace fs = std::filesystem;

// `name` becomes part of the generated test's name, so it must be unique and limited to letters,
// digits and underscores.
struct ParseCase {
  std::string name;
  std::string text;
  std::vector<EnvEntry> expected;
};

// gtest finds this by argument-dependent lookup and uses it to show a parameter. Without it, a
// failure would print the struct as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class EnvText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(EnvText, ReadsAssignmentsUpToTheFirstMalformedLine) {
  EXPECT_EQ(parse_env_text(GetParam().text), GetParam().expected);
}

// In the cases ending in `_stops`, a well-formed last line must be absent from the result, which
// proves that reading ended instead of skipping the bad line. A `#` opens a comment only after a
// blank that follows some value: `A=x #note` gives `x`, but `B=x#y` and `C=#z` keep theirs.
// `export` is a prefix when a blank or tab follows, so `export=3` defines a variable of that name.
// Unknown escapes such as `\x` keep their backslash.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnvText,
    ::testing::Values(
        ParseCase{
            "plain", "RESEND_API_KEY=re_123\nB=2", {{"RESEND_API_KEY", "re_123"}, {"B", "2"}}},
        ParseCase{"crlf_and_bom",
                  "\xEF\xBB\xBF"
                  "A=1\r\nB=2\r\n",
                  {{"A", "1"}, {"B", "2"}}},
        ParseCase{"comments_and_blank_lines", "# top\n\n   \n  # indented\nA=1\n", {{"A", "1"}}},
        ParseCase{"blanks_around_key_and_value", "  A =  one two  \n", {{"A", "one two"}}},
        ParseCase{"export_prefix",
                  "export A=1\nexport\tB=2\nexport=3",
                  {{"A", "1"}, {"B", "2"}, {"export", "3"}}},
        ParseCase{"empty_values", "A=\nB=''\nC=\"\"", {{"A", ""}, {"B", ""}, {"C", ""}}},
        ParseCase{"inline_comment_needs_a_blank",
                  "A=x #note\nB=x#y\nC=#z",
                  {{"A", "x"}, {"B", "x#y"}, {"C", "#z"}}},
        ParseCase{"value_keeps_equals_signs", "A=b=c==", {{"A", "b=c=="}}},
        ParseCase{"single_quotes_literal", "A='x #y \\n \"z\"' # note", {{"A", "x #y \\n \"z\""}}},
        ParseCase{"double_quote_escapes",
                  R"(A="l1\nl2\t\"q\" \\ \x #k")",
                  {{"A", "l1\nl2\t\"q\" \\ \\x #k"}}},
        ParseCase{"no_expansion", "A=$HOME", {{"A", "$HOME"}}},
        ParseCase{"utf8_value", "A=caf\xC3\xA9", {{"A", "caf\xC3\xA9"}}},
        ParseCase{"line_without_equals_stops", "A=1\njust words\nB=2", {{"A", "1"}}},
        ParseCase{"key_starting_with_digit_stops", "A=1\n1B=2\nC=3", {{"A", "1"}}},
        ParseCase{"key_with_blank_stops", "A=1\nMY KEY=2\nC=3", {{"A", "1"}}},
        ParseCase{"empty_key_stops", "=2\nC=3", {}},
        ParseCase{"unterminated_quote_stops", "A=1\nB=\"open\nC=3\"", {{"A", "1"}}},
        ParseCase{"text_after_closing_quote_stops", "A=1\nB='x'y\nC=3", {{"A", "1"}}},
        ParseCase{"invalid_utf8_stops", "A=1\nB=\xff\nC=3", {{"A", "1"}}}),
    [](const auto& info) { return info.param.name; });

// Returns nullopt for an unset variable, which keeps it distinct from one set to an empty string.
// The tests below rely on that difference.
std::optional<std::string> env(const char* name) {
  return core::environment_variable(name);
}

// Every variable the tests below may set, restored when the test ends.
class EnvFileLoad : public ::testing::Test {
 protected:
  // Loading leaves variables that are already set alone, so a value inherited from the shell would
  // hide the one in the file. Clearing them first makes the results depend on the test alone.
  EnvFileLoad() {
    for (const char* name :
         {"TOVRA_ENVTEST_A", "TOVRA_ENVTEST_B", "TOVRA_ENVTEST_C", "RESEND_API_KEY"}) {
      env_.unset(name);
    }
  }
  testing::TempDir dir_;
  testing::ScopedEnv env_;
};

// The search starts in `d`, passes the folder called `.env` in `c` and stops at the file in `b`.
// The file in `a` must not override it, so the value is `near` and not `far`.
TEST_F(EnvFileLoad, FindsTheNearestFileUpTheFolders) {
  const fs::path start = dir_ / "a/b/c/d";
  fs::create_directories(start);
  testing::write_file(dir_ / "a/.env", "TOVRA_ENVTEST_A=far\n");
  testing::write_file(dir_ / "a/b/.env", "TOVRA_ENVTEST_A=near\n");
  fs::create_directories(dir_ / "a/b/c/.env");  // a folder of that name is not the file

  EXPECT_EQ(load_env_file(start), dir_ / "a/b/.env");
  EXPECT_EQ(env("TOVRA_ENVTEST_A"), "near");
}

TEST_F(EnvFileLoad, VariablesAlreadySetAsTextKeepTheirValue) {
  // An empty value still counts as set, so `TOVRA_ENVTEST_A` must remain empty after loading.
  env_.set("RESEND_API_KEY", "re_from_environment").set("TOVRA_ENVTEST_A", "");
  env_.set("TOVRA_ENVTEST_B", "\xff not text");
  // Reads the value back to learn whether this platform stored the invalid UTF-8 byte unchanged.
  // It has to happen before loading, which may replace the value.
  const bool env_bytes_kept = env("TOVRA_ENVTEST_B") == "\xff not text";
  testing::write_file(dir_ / ".env",
                      "RESEND_API_KEY=re_from_file\nTOVRA_ENVTEST_A=from file\n"
                      "TOVRA_ENVTEST_B=from file\nTOVRA_ENVTEST_C=from file\n");

  load_env_file(dir_.path());

  EXPECT_EQ(env("RESEND_API_KEY"), "re_from_environment");
  EXPECT_EQ(env("TOVRA_ENVTEST_A"), "");
  // Only an environment of bytes can hold a value that is not text; a Windows one is always text.
  if (env_bytes_kept) {
    // A value that is not valid text is treated as if the variable were unset, so the file's value
    // replaces it.
    EXPECT_EQ(env("TOVRA_ENVTEST_B"), "from file");
  }
  EXPECT_EQ(env("TOVRA_ENVTEST_C"), "from file");
}

TEST_F(EnvFileLoad, MalformedLineEndsLoadingSilently) {
  testing::write_file(dir_ / ".env",
                      "TOVRA_ENVTEST_A=kept\nthis is not an assignment\nTOVRA_ENVTEST_B=dropped\n");

  ::testing::internal::CaptureStderr();
  load_env_file(dir_.path());
  // Nothing may be written to stderr about the bad line. The capture begins just before loading so
  // that other output is not counted.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  EXPECT_EQ(env("TOVRA_ENVTEST_A"), "kept");
  // The variable must be unset, not empty: the well-formed assignment after the bad line is not
  // applied at all.
  EXPECT_EQ(env("TOVRA_ENVTEST_B"), std::nullopt);
}

TEST_F(EnvFileLoad, WorkingFolderIsTheStart) {
  testing::write_file(dir_ / ".env", "TOVRA_ENVTEST_A=cwd\n");
  const auto old = fs::current_path();
  // The working folder is shared by the whole process. It is restored before the check so that
  // later tests start where they expect, and so that the temporary folder is not in use when it is
  // removed.
  fs::current_path(dir_.path());
  load_env_file_from_working_folder();
  fs::current_path(old);
  EXPECT_EQ(env("TOVRA_ENVTEST_A"), "cwd");
}

}  // namespace
}  // namespace tovra::shell
