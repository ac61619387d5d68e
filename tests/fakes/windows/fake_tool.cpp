// tests/fakes/fake_tool.py as a Windows program: the same rules file (<name>.rules.json), the same
// call log (<name>.calls.jsonl) next to itself, the same answers. Installed as <name>.exe.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Set in the environment of the child that a rule asks for; that child only sleeps.
constexpr const wchar_t* kChildSleepVariable = L"TOVRA_FAKE_TOOL_CHILD_SLEEP";

std::string utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

std::wstring wide(std::string_view text, UINT code_page = CP_UTF8) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<std::string> base64_decode(const std::string& text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const auto at = kAlphabet.find(c);
    if (at == std::string::npos) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

// The arguments joined by blanks, an encoded command decoded as PowerShell decodes it.
std::string script_text(const std::vector<std::string>& args) {
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? " " : "") + args[i];
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (lower(args[i]) != "-encodedcommand") continue;
    if (auto bytes = base64_decode(args[i + 1]); bytes && bytes->size() % 2 == 0) {
      joined += " " + utf8(std::wstring_view(reinterpret_cast<const wchar_t*>(bytes->data()),
                                             bytes->size() / 2));
    }
  }
  return joined;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_handle(DWORD which, const std::string& bytes) {
  const HANDLE handle = ::GetStdHandle(which);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                     nullptr) ||
        written == 0)
      return;
    done += written;
  }
}

// One write to a file opened for appending only, so concurrent calls never mix their lines.
void append_line(const fs::path& path, const std::string& line) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
}

// A child that sleeps and shares our output, so a test can see that it is ended with us.
std::optional<DWORD> start_sleeping_child(const fs::path& self, double seconds) {
  ::SetEnvironmentVariableW(kChildSleepVariable, std::to_wstring(seconds).c_str());
  std::wstring command = L"\"" + self.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const BOOL started = ::CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
  ::SetEnvironmentVariableW(kChildSleepVariable, nullptr);
  if (!started) return std::nullopt;
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return info.dwProcessId;
}

// "cp850" and the like, as the Python script names code pages.
UINT code_page_of(const std::string& name) {
  const auto text = lower(name);
  if (text == "utf-8" || text == "utf8") return CP_UTF8;
  if (text.rfind("cp", 0) == 0) return static_cast<UINT>(std::stoul(text.substr(2)));
  return CP_UTF8;
}

std::string encode(const std::string& text, UINT code_page) {
  const auto units = wide(text);
  if (units.empty()) return {};
  const int size = ::WideCharToMultiByte(code_page, 0, units.data(), static_cast<int>(units.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(code_page, 0, units.data(), static_cast<int>(units.size()), out.data(),
                        size, nullptr, nullptr);
  return out;
}

int run() {
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; argv != nullptr && i < count; ++i) args.push_back(utf8(argv[i]));
  ::LocalFree(argv);

  std::wstring self_text(32768, L'\0');
  self_text.resize(
      ::GetModuleFileNameW(nullptr, self_text.data(), static_cast<DWORD>(self_text.size())));
  const fs::path self(self_text);
  const fs::path here = self.parent_path();
  std::wstring name = self.filename().wstring();
  if (name.size() > 4 && lower(utf8(name.substr(name.size() - 4))) == ".exe")
    name.resize(name.size() - 4);
  const std::string joined = script_text(args);

  Json rules = Json::array();
  const auto rules_path = here / (name + L".rules.json");
  if (fs::exists(rules_path)) rules = Json::parse(read_all(rules_path));
  const Json* rule = nullptr;
  for (const auto& candidate : rules) {
    if (joined.find(candidate.value("match", std::string())) != std::string::npos) {
      rule = &candidate;
      break;
    }
  }

  std::optional<DWORD> child;
  if (rule != nullptr && rule->value("spawn_child_sleep_seconds", 0.0) > 0)
    child = start_sleeping_child(self, rule->value("spawn_child_sleep_seconds", 0.0));

  Json record = {{"args", args}, {"pid", ::GetCurrentProcessId()}, {"child_pid", nullptr}};
  if (child) record["child_pid"] = *child;
  append_line(here / (name + L".calls.jsonl"), record.dump() + "\n");

  if (rule == nullptr) {
    write_handle(STD_ERROR_HANDLE, "fake " + utf8(name) + ": no rule matches '" + joined + "'\n");
    return 127;
  }

  if (const double seconds = rule->value("sleep_seconds", 0.0); seconds > 0)
    ::Sleep(static_cast<DWORD>(seconds * 1000));

  if (rule->contains("write_after_arg")) {
    const auto marker = (*rule)["write_after_arg"].get<std::string>();
    const auto at = std::find(args.begin(), args.end(), marker);
    if (at != args.end() && at + 1 != args.end()) {
      std::ofstream out(fs::path(wide(*(at + 1))), std::ios::binary | std::ios::trunc);
      out << rule->value("write_text", std::string());
    }
  }

  static const std::regex kUtf8Output(
      R"(\[Console\]::OutputEncoding\s*=\s*(New-Object\s+System\.Text\.UTF8Encoding|\[System\.Text\.Encoding\]::UTF8))",
      std::regex::icase);
  if (rule->value("echo_stdin", false)) {
    std::string input;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
           got > 0)
      input.append(buffer, got);
    write_handle(STD_OUTPUT_HANDLE, input);
  }
  std::string out;
  if (rule->contains("stdout_file")) {
    // Relative to the tools folder unless rooted, as the script's os.path.join has it.
    fs::path file(wide((*rule)["stdout_file"].get<std::string>()));
    if (!file.has_root_directory()) file = here / file;
    out = read_all(file);
  } else if (rule->contains("stdout")) {
    out = (*rule)["stdout"].get<std::string>();
    if (rule->contains("console_code_page") && !std::regex_search(joined, kUtf8Output))
      out = encode(out, code_page_of((*rule)["console_code_page"].get<std::string>()));
  }
  write_handle(STD_OUTPUT_HANDLE, out);
  if (rule->contains("stderr"))
    write_handle(STD_ERROR_HANDLE, (*rule)["stderr"].get<std::string>());
  return rule->value("exit_code", 0);
}

}  // namespace

int main() {
  wchar_t seconds[64];
  if (::GetEnvironmentVariableW(kChildSleepVariable, seconds, 64) > 0) {
    ::Sleep(static_cast<DWORD>(std::wcstod(seconds, nullptr) * 1000));
    return 0;
  }
  return run();
}
