#pragma once
// The script suite: the host's own PowerShell scripts, started through the host's own runners,
// run in a real PowerShell whose Windows-only commands answer from a fixture
// (tests/powershell/fixtures). A `powershell` launcher in the tools folder adds the mock and hands
// every argument the host gave on to PowerShell.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_env.hpp"

namespace tovra::testing {

// One way a machine can look: a fixture and the culture PowerShell runs in ("" keeps the
// invariant-ish default of the test machine, en-US numbers and Gregorian dates).
struct Scenario {
  std::string name;     // also the test name suffix
  std::string fixture;  // file name under tests/powershell/fixtures
  std::string culture;
};

inline void PrintTo(const Scenario& scenario, std::ostream* os) {
  *os << scenario.name;
}

// typical, empty, single, nonascii, and the typical machine under de-DE and th-TH.
const std::vector<Scenario>& all_scenarios();
std::string scenario_name(const ::testing::TestParamInfo<Scenario>& info);
// True for the scenarios that show the typical machine (typical, de-DE, th-TH).
bool shows_typical_machine(const Scenario& scenario);

// The real PowerShell the suite runs, or nothing when it is not installed.
std::optional<std::filesystem::path> powershell_program();

// Skips the test with a message when PowerShell is missing, or fails it when CI=true.
#define TOVRA_REQUIRE_POWERSHELL()                                                             \
  do {                                                                                         \
    if (!::tovra::testing::powershell_program()) {                                             \
      if (::tovra::testing::running_in_ci())                                                   \
        FAIL() << "PowerShell is missing (run tools/install-deps): the script suite must run " \
                  "in CI";                                                                     \
      GTEST_SKIP() << "PowerShell is not installed (tools/install-deps installs it into "      \
                      ".tools/pwsh): the script suite is skipped";                             \
    }                                                                                          \
  } while (false)
bool running_in_ci();

// The mocked Windows for the life of the object: TOVRA_WINDOWS_TOOLS names a folder holding the
// launcher as "powershell", and the fixture and culture are the scenario's.
class MockWindows {
 public:
  explicit MockWindows(const Scenario& scenario);
  ~MockWindows();
  MockWindows(const MockWindows&) = delete;
  MockWindows& operator=(const MockWindows&) = delete;

  // Starts the registry from this JSON document ({"HKCU\\Key": {"Value": {"Kind", "Data"}}})
  // instead of the fixture's; every change the scripts make is written back to it.
  void use_registry(const std::string& json_text);
  std::string registry_json() const;
  // Lines the mock logged: switched scheduled tasks ("Disable \\Path\\Name") and restarts.
  std::string log_text(const std::string& name) const;
  // The scripts PowerShell was given, in order, as the host built them.
  std::vector<std::string> scripts_run() const;
  // The arguments of each call, in order.
  std::vector<std::vector<std::string>> calls() const;
  const std::filesystem::path& root() const { return root_.path(); }

 private:
  TempDir root_;
  ScopedEnv env_;
  std::filesystem::path log_;
};

// A case of the suite: one scenario, its mocked Windows, and after the body a check that each
// script PowerShell ran passed the checks for Windows PowerShell 5.1.
class ScriptCase : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override;
  void TearDown() override;
  MockWindows& windows() { return *windows_; }
  const Scenario& scenario() const { return GetParam(); }
  bool typical() const { return shows_typical_machine(GetParam()); }
  bool empty() const { return GetParam().fixture == "empty.ps1"; }
  bool single() const { return GetParam().fixture == "single.ps1"; }
  bool nonascii() const { return GetParam().fixture == "nonascii.ps1"; }

 private:
  std::unique_ptr<MockWindows> windows_;
};

#define TOVRA_SCRIPT_CASES(Case)                                                   \
  INSTANTIATE_TEST_SUITE_P(Scenarios, Case,                                        \
                           ::testing::ValuesIn(::tovra::testing::all_scenarios()), \
                           ::tovra::testing::scenario_name)

// A script literal in the host's sources, named as the script inventory names it: the C++
// constant it initialises ("kBatteryScript"), else the key in front of it in a table ("cpu"),
// else its own first line; a script file under scripts/ is named by its file name.
struct ScriptLiteral {
  std::string file;  // relative to the source folder, with '/'
  std::string name;
  bool operator<(const ScriptLiteral& other) const {
    return file != other.file ? file < other.file : name < other.name;
  }
  bool operator==(const ScriptLiteral&) const = default;
};

// Every PowerShell script text in the host's sources (src/, outside the platform seam, and
// scripts/*.ps1).
std::vector<ScriptLiteral> host_script_literals();

// The script texts each case covers register here, so that the inventory test can tell a script
// that no case runs.
struct CoveredScripts {
  CoveredScripts(std::initializer_list<ScriptLiteral> literals);
};
std::vector<ScriptLiteral> covered_script_literals();

}  // namespace tovra::testing
