/*
 * Runs the host's scripts against a mocked Windows and keeps the two lists that show whether each
 * script has a case. ScriptCase builds a MockWindows before the test body, which points
 * environment variables at a temporary folder, and reads the logs left there once the body is
 * done. For the lists, the C++ sources are split into string literals, those that look like
 * PowerShell are kept, and each gets a name. CoveredScripts objects add the names the cases claim
 * to a shared list guarded by a mutex. Both lists come back sorted, as the inventory test's set
 * differences need.
 */
#include "powershell/script_suite.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "platform/utf8_path.hpp"

namespace tovra::testing {
namespace {

const std::filesystem::path kSourceDir = TOVRA_SOURCE_DIR;
// Must stay below kSourceDir: globals of one file are initialised in the order they are defined.
const std::filesystem::path kSuiteDir = kSourceDir / "tests" / "powershell";

// Gives the bytes unchanged, and an empty string if the file does not exist. Callers rely on that:
// a log nobody wrote reads as "".
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

const std::vector<Scenario>& all_scenarios() {
  // Keep the typical machine first: tests that need just one scenario take front().
  static const std::vector<Scenario> scenarios{
      {"typical", "typical.ps1", ""},    {"empty", "empty.ps1", ""},
      {"single", "single.ps1", ""},      {"nonascii", "nonascii.ps1", ""},
      {"de_DE", "typical.ps1", "de-DE"}, {"th_TH", "typical.ps1", "th-TH"},
  };
  return scenarios;
}

// Test names allow only letters, digits and underscores, hence de_DE as the name beside de-DE as
// the culture.
std::string scenario_name(const ::testing::TestParamInfo<Scenario>& info) {
  return info.param.name;
}

bool shows_typical_machine(const Scenario& scenario) {
  return scenario.fixture == "typical.ps1";
}

bool running_in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

std::optional<std::filesystem::path> powershell_program() {
  std::filesystem::path program = TOVRA_PWSH_PROGRAM;
  // A non-empty TOVRA_PWSH replaces the built-in path outright; if it names no file, the result is
  // nothing, with no second try.
  if (const char* named = std::getenv("TOVRA_PWSH"); named != nullptr && *named != '\0')
    program = named;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(program, ec)) return std::nullopt;
  return program;
}

// log_ is built from root_, which the class declares first, so that order of members must stay.
MockWindows::MockWindows(const Scenario& scenario) : log_(root_.path() / "log") {
  const auto tools = root_.path() / "tools";
  std::filesystem::create_directories(tools);
  std::filesystem::create_directories(log_);
  const auto launcher = tools / "powershell";
  std::filesystem::copy_file(kSuiteDir / "powershell_launcher.py", launcher);
  // Sets the mode to exactly read, write and execute for the owner, so the launcher can be started
  // whatever bits the copied file had.
  std::filesystem::permissions(launcher, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  // The folders a Windows session names in its environment, inside this test's folder.
  const auto windows = root_.path() / "windows";
  const auto profile = windows / "Users" / "Ann";
  std::filesystem::create_directories(profile / "AppData" / "Roaming");
  // The last call removes an inherited TOVRA_PS_REGISTRY, so a registry file is named only after
  // use_registry.
  env_.set("TOVRA_WINDOWS_TOOLS", platform::utf8_from_path(tools))
      .set("TOVRA_PWSH", platform::utf8_from_path(powershell_program().value_or("")))
      .set("TOVRA_PS_MOCK", platform::utf8_from_path(kSuiteDir / "mock"))
      .set("TOVRA_PS_LOG", platform::utf8_from_path(log_))
      .set("TOVRA_PS_FIXTURE", platform::utf8_from_path(kSuiteDir / "fixtures" / scenario.fixture))
      .set("TOVRA_PS_CULTURE", scenario.culture)
      .set("USERPROFILE", platform::utf8_from_path(profile))
      .set("APPDATA", platform::utf8_from_path(profile / "AppData" / "Roaming"))
      .set("ProgramData", platform::utf8_from_path(windows / "ProgramData"))
      .set("SystemRoot", "D:\\Windows")
      .set("windir", "D:\\Windows")
      .set("ProgramFiles", "D:\\Program Files")
      .set("ProgramFiles(x86)", "D:\\Program Files (x86)")
      .unset("TOVRA_PS_REGISTRY");
}

MockWindows::~MockWindows() = default;

// Call it before the script starts, as a process gets its environment at launch. The temporary
// stream closes at the end of its statement, so the file is complete before the variable names it.
void MockWindows::use_registry(const std::string& json_text) {
  const auto path = root_.path() / "registry.json";
  std::ofstream(path, std::ios::binary) << json_text;
  env_.set("TOVRA_PS_REGISTRY", platform::utf8_from_path(path));
}

std::string MockWindows::registry_json() const {
  return slurp(root_.path() / "registry.json");
}

std::string MockWindows::log_text(const std::string& name) const {
  return slurp(log_ / name);
}

std::vector<std::vector<std::string>> MockWindows::calls() const {
  std::vector<std::vector<std::string>> out;
  std::istringstream lines(slurp(log_ / "calls.jsonl"));
  // One JSON object per line; blank lines are skipped and a malformed line throws.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line).at("args"));
  return out;
}

std::vector<std::string> MockWindows::scripts_run() const {
  std::vector<std::string> out;
  std::istringstream lines(slurp(log_ / "calls.jsonl"));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line).at("script"));
  return out;
}

void ScriptCase::SetUp() {
  // The macro returns from SetUp when it skips or fails, which leaves windows_ null.
  TOVRA_REQUIRE_POWERSHELL();
  windows_ = std::make_unique<MockWindows>(GetParam());
}

void ScriptCase::TearDown() {
  // GoogleTest calls TearDown even after a skipped SetUp, so there may be nothing to check.
  if (!windows_) return;
  EXPECT_EQ(windows_->log_text("violations.txt"), "")
      << "a script breaks the rules of Windows PowerShell 5.1";
  // Without this, a case whose host code never reached PowerShell could pass with an empty
  // violations log.
  EXPECT_FALSE(windows_->scripts_run().empty()) << "the case ran no script";
  windows_.reset();
}

namespace {

// A string literal of C++ source: its text with escapes decoded, and where it sits.
struct Literal {
  std::string text;
  // Offset of the opening quote, or of the R of a raw literal.
  std::size_t begin = 0;
  // Offset just past the closing quote; for joined literals, that of the last piece.
  std::size_t end = 0;
};

// The string literals of `source`, with adjacent ones ("a" "b") joined as the compiler joins them.
std::vector<Literal> string_literals(const std::string& source) {
  std::vector<Literal> out;
  std::size_t i = 0;
  // True while only blanks and comments have followed the last literal. So "a" "b" becomes one
  // literal, while the comma in "a", "b" clears the flag and keeps two.
  bool adjacent = false;
  while (i < source.size()) {
    const char c = source[i];
    if (source.compare(i, 2, "//") == 0) {
      i = source.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (source.compare(i, 2, "/*") == 0) {
      i = source.find("*/", i);
      if (i == std::string::npos) break;
      i += 2;
      continue;
    }
    if (c == '\'') {
      // Character literals are skipped whole so that '"' does not open a string; the inner step
      // passes over an escaped quote.
      for (++i; i < source.size() && source[i] != '\''; ++i)
        if (source[i] == '\\') ++i;
      ++i;
      adjacent = false;
      continue;
    }
    Literal lit;
    lit.begin = i;
    if (c == 'R' && i + 1 < source.size() && source[i + 1] == '"') {
      const auto open = source.find('(', i + 2);
      // The delimiter may be empty. For R"x(ab)x" the opening parenthesis is at 3, the closing
      // mark )x" is found at 6, the text is ab and the scan goes on at 9.
      const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
      const auto stop = source.find(close, open);
      lit.text = source.substr(open + 1, stop - open - 1);
      i = stop + close.size();
    } else if (c == '"') {
      for (++i; i < source.size() && source[i] != '"'; ++i) {
        if (source[i] == '\\' && i + 1 < source.size()) {
          const char e = source[++i];
          lit.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          lit.text += source[i];
        }
      }
      ++i;
    } else {
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') adjacent = false;
      ++i;
      continue;
    }
    lit.end = i;
    if (adjacent && !out.empty()) {
      out.back().text += lit.text;
      out.back().end = lit.end;
    } else {
      out.push_back(std::move(lit));
    }
    adjacent = true;
  }
  return out;
}

// A listed verb must start the text or follow a blank, a parenthesis, a bar or a semicolon:
// "(Get-Process" counts, "x.Get-Process" does not. Text with only other verbs is not taken for a
// script.
bool is_powershell(const std::string& text) {
  static const std::regex kCommand(
      R"((^|[\s(|;])(Get|Set|Select|ConvertTo|Restart|Where|Sort|Measure|ForEach)-[A-Z][A-Za-z]+)");
  return std::regex_search(text, kCommand);
}

std::string first_line(const std::string& text) {
  const auto start = text.find_first_not_of(" \n\t");
  if (start == std::string::npos) return "";
  // Without a newline, find gives npos and the huge length is cut to the rest of the text.
  return text.substr(start, text.find('\n', start) - start);
}

// The name a literal goes by: its constant, its table key, or its first line.
std::string literal_name(const std::string& source, const Literal& lit,
                         const std::vector<Literal>& all, std::size_t index) {
  static const std::regex kConstant(R"((k\w+)\s*=\s*$)");
  // Looks back at most 200 characters: a literal at 500 gets 300 to 499, one at 50 gets 0 to 49.
  const auto before =
      source.substr(lit.begin >= 200 ? lit.begin - 200 : 0, std::min<std::size_t>(lit.begin, 200));
  std::smatch m;
  if (std::regex_search(before, m, kConstant)) return m[1];
  if (index > 0) {
    // A key is a single word directly after a brace, with only blanks and commas between it and
    // the script: {"cpu", "Get-..."} gives cpu.
    const auto between = source.substr(all[index - 1].end, lit.begin - all[index - 1].end);
    static const std::regex kKey(R"(\w+)");
    if (between.find_first_not_of(" \n\t,") == std::string::npos &&
        std::regex_match(all[index - 1].text, kKey) &&
        source.rfind('{', all[index - 1].begin) + 1 == all[index - 1].begin)
      return all[index - 1].text;
  }
  return first_line(lit.text);
}

}  // namespace

std::vector<ScriptLiteral> host_script_literals() {
  std::vector<ScriptLiteral> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSourceDir / "src")) {
    const auto& path = entry.path();
    if (path.extension() != ".cpp") continue;
    const auto relative = std::filesystem::relative(path, kSourceDir).generic_string();
    // The runners' own line (the output encoding) is not a script of a feature.
    if (relative.starts_with("src/platform/")) continue;
    const auto source = slurp(path);
    const auto literals = string_literals(source);
    for (std::size_t i = 0; i < literals.size(); ++i)
      if (is_powershell(literals[i].text))
        out.push_back({relative, literal_name(source, literals[i], literals, i)});
  }
  for (const auto& entry : std::filesystem::directory_iterator(kSourceDir / "scripts"))
    if (entry.path().extension() == ".ps1")
      out.push_back({"scripts/" + entry.path().filename().string(), ""});
  // Directory order is unspecified, and std::set_difference needs sorted input.
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

std::mutex covered_mutex;
// Built on first use, because CoveredScripts globals in other files may be constructed before this
// file's own globals.
std::vector<ScriptLiteral>& covered() {
  static std::vector<ScriptLiteral> list;
  return list;
}

}  // namespace

CoveredScripts::CoveredScripts(std::initializer_list<ScriptLiteral> literals) {
  const std::lock_guard lock(covered_mutex);
  covered().insert(covered().end(), literals.begin(), literals.end());
}

std::vector<ScriptLiteral> covered_script_literals() {
  const std::lock_guard lock(covered_mutex);
  // Works on a copy, so the shared list keeps its order and repeats; two cases may claim the same
  // script.
  auto out = covered();
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tovra::testing
