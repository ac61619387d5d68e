#include "platform/process_runners.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/powershell_text.hpp"
#include "support/fake_tools.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kSwitches{"-NoProfile", "-NonInteractive", "-Command"};

struct OutputCase {
  std::string name;
  std::string stdout_bytes;
  std::optional<std::string> stderr_text;
  int exit_code;
  std::optional<std::string> expected;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.name;
}

class RunPowershellOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(RunPowershellOutput, TurnsTheOutputIntoTrimmedTextOrNothing) {
  const auto& c = GetParam();
  testing::FakeTools tools;
  testing::write_file(tools.folder() / "out.bin", c.stdout_bytes);
  tools.install("powershell", {{.stdout_file = tools.folder() / "out.bin",
                                .stderr_text = c.stderr_text,
                                .exit_code = c.exit_code}});

  EXPECT_EQ(run_powershell("Get-Thing | ConvertTo-Json"), c.expected);
  EXPECT_EQ(tools.calls("powershell").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunPowershellOutput,
    ::testing::Values(
        OutputCase{"trimmed", "\r\n\n  {\"a\": 1}  \t\r\n\n", std::nullopt, 0, "{\"a\": 1}"},
        OutputCase{"inner_line_breaks_kept", "\n first\r\n\r\nsecond \n", std::nullopt, 0,
                   "first\r\n\r\nsecond"},
        OutputCase{"unicode_white_space_trimmed", "\u00a0\u2003x\u2028y\u3000\u0085\n",
                   std::nullopt, 0, "x\u2028y"},
        OutputCase{"legacy_code_page_bytes_replaced", "Caf\xe9 \x80 r\xe9sum\xe9\r\n", std::nullopt,
                   0, "Caf\uFFFD \uFFFD r\uFFFDsum\uFFFD"},
        OutputCase{"nothing_printed", "", std::nullopt, 0, std::nullopt},
        OutputCase{"only_blank_lines", "\r\n \n\t\n\u00a0", std::nullopt, 0, std::nullopt},
        OutputCase{"exit_code_1_with_output", "42\n", std::nullopt, 1, std::nullopt},
        OutputCase{"error_stream_only", "", "something failed\n", 0, std::nullopt},
        OutputCase{"error_stream_ignored", "ok\n", "warning\n", 0, "ok"}),
    [](const auto& info) { return info.param.name; });

TEST(RunPowershell, PassesTheScriptAsOneArgumentUnchanged) {
  testing::FakeTools tools;
  tools.install("powershell",
                {{.match = "marker-7", .stdout_text = "matched"}, {.stdout_text = "fallback"}});
  const std::string script =
      "$ErrorActionPreference = 'SilentlyContinue'\r\n"
      "$x = \"a \\\"quoted\\\" word\"; Write-Output 'it''s'  \t# marker-7\n"
      "  Get-Item 'C:\\Program Files\\\\' | ConvertTo-Json -Compress  \n"
      "\"caf\u00e9\" & ; | > $env:PATH `n\n";

  EXPECT_EQ(run_powershell(script), "matched");
  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  auto expected = kSwitches;
  expected.push_back(powershell_utf8_script(script));
  EXPECT_EQ(calls[0].args, expected);
}

TEST(PowershellScriptRunners, NonAsciiOutputArrivesUnchanged) {
  // Windows PowerShell prints to a pipe in the console's code page unless a script says otherwise.
  testing::FakeTools tools;
  const std::string text = "Caf\u00e9 \u2013 Zo\u00eb \u65e5\u672c";
  tools.install("powershell",
                {{.stdout_text = "\r\n" + text + "\r\n", .console_code_page = "cp850"}});
  EXPECT_EQ(run_powershell("Get-Thing"), text);
  EXPECT_EQ(run_powershell_checked("Get-Thing"), text);
  EXPECT_EQ(run_powershell_query("Get-Thing"), text);
}

TEST(RunPowershellQuery, AnswersTheOutputWhateverTheExitCodeAndFailsOnlyWhenItCannotRun) {
  testing::FakeTools tools;
  {
    testing::ScopedEnv env;
    testing::hide_windows_tools(env);
    const auto missing = run_powershell_query("Get-Date");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
  }
  tools.install("powershell",
                {{.match = "empty", .stdout_text = " \r\n"},
                 {.match = "slow", .sleep_seconds = 30},
                 {.stdout_text = "\n[1,2]\r\n", .stderr_text = "noise", .exit_code = 1}});
  EXPECT_EQ(run_powershell_query("Get-Thing"), "[1,2]");
  EXPECT_EQ(run_powershell_query("empty"), "");
  const auto slow = [] {
    testing::ScopedChildTimeLimit limit(1s);
    return run_powershell_query("slow");
  }();
  EXPECT_FALSE(slow);
  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 3u);
  auto expected = kSwitches;
  expected.push_back(powershell_utf8_script("Get-Thing"));
  EXPECT_EQ(calls[0].args, expected);
}

TEST(RunPowershellWith, PassesItsArgumentsAfterTheSwitchesAndKeepsBothStreamsAndTheExitCode) {
  testing::FakeTools tools;
  tools.install("powershell", {{.match = "fail",
                                .stdout_text = "\n partial \n",
                                .stderr_text = "\r\nAccess denied\u00a0\n",
                                .exit_code = 3},
                               {.stdout_text = "{\"found\":true}\r\n", .stderr_text = ""}});
  const std::vector<std::string> args{"-EncodedCommand", "YQA="};
  const auto ok = run_powershell_with(args);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->exit_code, 0);
  EXPECT_EQ(ok->out, "{\"found\":true}");
  EXPECT_EQ(ok->err, "");
  const auto failed = run_powershell_with(std::vector<std::string>{"-Command", "fail"});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->exit_code, 3);
  EXPECT_EQ(failed->out, "partial");
  EXPECT_EQ(failed->err, "Access denied");
  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 2u);
  // A profile never runs before the script: what it printed would come first.
  EXPECT_EQ(calls[0].args,
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-EncodedCommand", "YQA="}));

  testing::ScopedEnv env;
  testing::hide_windows_tools(env);
  const auto missing = run_powershell_with(args);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(RunHiddenCommand, PassesEachArgumentInOrder) {
  testing::FakeTools tools;
  tools.install("nvidia-smi", {{.match = "power.draw", .stdout_text = " 42.50\n"}});
  const std::vector<std::string> args{"--query-gpu=power.draw", "--format=csv,noheader,nounits", "",
                                      "two words"};

  EXPECT_EQ(run_hidden_command("nvidia-smi", args), "42.50");
  EXPECT_EQ(run_hidden_command("nvidia-smi.exe", args), "42.50");
  const auto calls = tools.calls("nvidia-smi");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, args);
  EXPECT_EQ(calls[1].args, args);
}

TEST(RunHiddenCommand, ProgramNotFoundGivesNothingAtOnce) {
  testing::FakeTools tools;
  tools.install("powershell", {{.stdout_text = "ran"}});
  const std::array<std::string, 1> args{"x"};
  const auto start = Clock::now();
  {
    testing::ScopedEnv env;
    testing::hide_windows_tools(env);
    EXPECT_EQ(run_powershell("Get-Date"), std::nullopt);
    EXPECT_EQ(run_hidden_command("powershell", args), std::nullopt);
  }
  EXPECT_EQ(run_hidden_command("nvidia-smi", args), std::nullopt);  // not installed
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_FALSE(tools.was_called("powershell"));
}

TEST(RunPowershellChecked, TellsAProgramThatCannotStartFromOneWithoutAReading) {
  using Outcome = std::expected<std::string, std::string>;
  // The system's own words for a missing file ("No such file or directory" here).
  const std::string not_found = std::system_category().message(ENOENT);
  {
    testing::ScopedEnv env;
    testing::hide_windows_tools(env);
    EXPECT_EQ(run_powershell_checked("Get-Date"), Outcome(std::unexpect, not_found));
  }
  {
    // Present and executable, but its interpreter is missing: the start itself fails.
    testing::FakeTools tools;
    const auto path = tools.folder() / "powershell";
    testing::write_file(path, "#!/nonexistent/interpreter\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    EXPECT_EQ(run_powershell_checked("Get-Date"), Outcome(std::unexpect, not_found));
    EXPECT_EQ(run_powershell("Get-Date"), std::nullopt);
  }
  struct Case {
    testing::FakeRule rule;
    std::string expected;
  };
  const Case cases[] = {
      {{.stdout_text = " {\"a\": 1}\r\n"}, "{\"a\": 1}"},
      {{.stdout_text = ""}, ""},
      {{.stdout_text = " \r\n"}, ""},
      {{.stdout_text = "42\n", .exit_code = 3}, ""},
  };
  for (const auto& c : cases) {
    testing::FakeTools tools;
    tools.install("powershell", {c.rule});
    EXPECT_EQ(run_powershell_checked("Get-Thing"), Outcome(c.expected)) << *c.rule.stdout_text;
    const auto calls = tools.calls("powershell");
    ASSERT_EQ(calls.size(), 1u);
    auto expected = kSwitches;
    expected.push_back(powershell_utf8_script("Get-Thing"));
    EXPECT_EQ(calls[0].args, expected);
  }
}

TEST(RunPowershell, EndsAScriptThatOutlivesTheTimeLimitWithItsChildren) {
  testing::FakeTools tools;
  tools.install(
      "powershell",
      {{.stdout_text = "too late", .sleep_seconds = 30, .spawn_child_sleep_seconds = 30}});
  testing::ScopedChildTimeLimit limit(1500ms);
  const auto start = Clock::now();
  const auto result = run_powershell("Start-Sleep 30");
  const auto elapsed = Clock::now() - start;

  EXPECT_EQ(result, std::nullopt);
  EXPECT_LT(elapsed, 5s);
  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_TRUE(calls[0].child_pid.has_value());
  EXPECT_TRUE(testing::wait_until_ended(calls[0].pid));
  EXPECT_TRUE(testing::wait_until_ended(*calls[0].child_pid));
}

TEST(RunPowershell, ConcurrentCallsEachGetTheirOwnAnswer) {
  testing::FakeTools tools;
  constexpr int kThreads = 8;
  std::vector<testing::FakeRule> rules;
  for (int i = 0; i < kThreads; ++i) {
    rules.push_back({.match = "job-" + std::to_string(i) + ";",
                     .stdout_text = "answer-" + std::to_string(i) + "\n"});
  }
  tools.install("powershell", rules);

  std::vector<std::optional<std::string>> answers(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back(
          [i, &answers] { answers[i] = run_powershell("job-" + std::to_string(i) + ";"); });
    }
  }
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(answers[i], "answer-" + std::to_string(i));
  EXPECT_EQ(tools.calls("powershell").size(), static_cast<std::size_t>(kThreads));
}

}  // namespace
}  // namespace tovra::platform
