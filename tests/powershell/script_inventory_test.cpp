// Every PowerShell script the host can run has a case in the suite, and every script the suite
// runs passes Windows PowerShell 5.1's rules as far as PowerShell's own parser can tell.
#include <gtest/gtest.h>

#include "platform/process_runners.hpp"
#include "powershell/script_suite.hpp"

namespace tovra::testing {
namespace {

std::string describe(const std::vector<ScriptLiteral>& list) {
  std::string out;
  for (const auto& s : list) out += "  " + s.file + " " + s.name + "\n";
  return out;
}

TEST(ScriptInventory, EveryScriptOfTheHostHasACase) {
  const auto host = host_script_literals();
  const auto covered = covered_script_literals();
  std::vector<ScriptLiteral> missing, stale;
  std::set_difference(host.begin(), host.end(), covered.begin(), covered.end(),
                      std::back_inserter(missing));
  std::set_difference(covered.begin(), covered.end(), host.begin(), host.end(),
                      std::back_inserter(stale));
  EXPECT_TRUE(missing.empty()) << "scripts without a case:\n" << describe(missing);
  EXPECT_TRUE(stale.empty()) << "cases name scripts the host no longer has:\n" << describe(stale);
  // The scan itself must see the scripts, or both lists would be empty.
  EXPECT_GE(host.size(), 20u) << describe(host);
}

}  // namespace
}  // namespace tovra::testing

namespace tovra::testing {
namespace {

// The check the suite runs on every script refuses what only PowerShell 6 or 7 understands.
TEST(ScriptCheck, RefusesWhatWindowsPowerShellCannotRun) {
  TOVRA_REQUIRE_POWERSHELL();
  MockWindows windows(all_scenarios().front());
  const auto output = platform::run_powershell(
      "$a = $null ?? 1\n"
      "$b = $a ? 'yes' : 'no'\n"
      "1..2 | ForEach-Object -Parallel { $_ }\n"
      "'{}' | ConvertFrom-Json -AsHashtable | Out-Null\n"
      "Get-Process | Select-Object Name, Id");
  const auto report = windows.log_text("violations.txt");
  for (const char* found :
       {"'?"
        "?' needs PowerShell 7",
        "'$a ? 'yes' : 'no'' needs PowerShell 7", "ForEach-Object -Parallel needs PowerShell 7",
        "ConvertFrom-Json -AsHashtable needs"})
    EXPECT_NE(report.find(found), std::string::npos) << found << " in:\n" << report;
  // The runner puts its output-encoding line first: the last line, plain 5.1, is line 6.
  EXPECT_EQ(report.find("line 6"), std::string::npos) << report;
}

}  // namespace
}  // namespace tovra::testing
