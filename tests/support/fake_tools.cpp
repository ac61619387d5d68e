#include "support/fake_tools.hpp"

#include <cctype>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/utf8_path.hpp"

namespace tovra::testing {
namespace {

// The fake program this backend runs: tests/fakes/fake_tool.py, or its Windows build.
const std::filesystem::path kFakeProgram = TOVRA_FAKE_TOOL_PROGRAM;
constexpr std::string_view kProgramSuffix = TOVRA_FAKE_TOOL_SUFFIX;

bool has_suffix(const std::string& name) {
  if (kProgramSuffix.empty() || name.size() < kProgramSuffix.size()) return kProgramSuffix.empty();
  auto tail = name.substr(name.size() - kProgramSuffix.size());
  for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == kProgramSuffix;
}

template <typename Done>
bool poll_until(Done done, std::chrono::milliseconds within) {
  for (const auto until = std::chrono::steady_clock::now() + within;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

FakeTools::FakeTools() : folder_(root_.path() / "tools") {
  std::filesystem::create_directories(folder_);
  env_.set("TOVRA_WINDOWS_TOOLS", platform::utf8_from_path(folder_));
}

namespace {

// The fake names itself after its file, less the program suffix.
std::filesystem::path beside(const std::filesystem::path& program, const std::string& tail) {
  auto name = program.filename().string();
  if (!kProgramSuffix.empty() && has_suffix(name)) name.resize(name.size() - kProgramSuffix.size());
  return program.parent_path() / (name + tail);
}

std::string rules_text(const std::vector<FakeRule>& rules) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& rule : rules) {
    nlohmann::json item = nlohmann::json::object();
    if (rule.match) item["match"] = *rule.match;
    if (rule.stdout_text) item["stdout"] = *rule.stdout_text;
    if (rule.stdout_file) item["stdout_file"] = platform::utf8_from_path(*rule.stdout_file);
    if (rule.stderr_text) item["stderr"] = *rule.stderr_text;
    item["exit_code"] = rule.exit_code;
    item["sleep_seconds"] = rule.sleep_seconds;
    item["spawn_child_sleep_seconds"] = rule.spawn_child_sleep_seconds;
    if (rule.write_after_arg) item["write_after_arg"] = *rule.write_after_arg;
    if (rule.write_text) item["write_text"] = *rule.write_text;
    if (rule.console_code_page) item["console_code_page"] = *rule.console_code_page;
    if (rule.echo_stdin) item["echo_stdin"] = true;
    list.push_back(std::move(item));
  }
  return list.dump(2);
}

}  // namespace

std::filesystem::path FakeTools::install_program(const std::filesystem::path& path,
                                                 const std::vector<FakeRule>& rules) {
  auto target = path;
  target += std::string(kProgramSuffix);
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(kFakeProgram, target,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  write_file(beside(target, ".rules.json"), rules_text(rules));
  return target;
}

std::filesystem::path FakeTools::install(const std::string& name,
                                         const std::vector<FakeRule>& rules) {
  if (has_suffix(name))
    return install_program(folder_ / name.substr(0, name.size() - kProgramSuffix.size()), rules);
  return install_program(folder_ / name, rules);
}

std::vector<FakeCall> FakeTools::calls_of(const std::filesystem::path& program) {
  std::vector<FakeCall> calls;
  std::istringstream lines(read_file(beside(program, ".calls.jsonl")));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    const auto json = nlohmann::json::parse(line);
    FakeCall call;
    call.args = json.at("args").get<std::vector<std::string>>();
    call.pid = json.at("pid").get<int>();
    if (!json.at("child_pid").is_null()) call.child_pid = json.at("child_pid").get<int>();
    calls.push_back(std::move(call));
  }
  return calls;
}

std::vector<FakeCall> FakeTools::calls(const std::string& name) const {
  return calls_of(folder_ / name);
}

bool FakeTools::was_called(const std::string& name) const {
  return std::filesystem::exists(folder_ / (name + ".calls.jsonl"));
}

bool FakeTools::wait_until_called(const std::string& name, std::chrono::milliseconds within) const {
  return poll_until([&] { return was_called(name); }, within);
}

bool wait_until_ended(int pid, std::chrono::milliseconds within) {
  return poll_until([&] { return process_has_ended(pid); }, within);
}

}  // namespace tovra::testing
