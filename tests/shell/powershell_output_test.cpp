// Commands that read what a PowerShell script prints, through the router: Windows PowerShell
// prints to a pipe in the console's code page unless the script says otherwise, so non-ASCII
// names, titles and paths must survive the way the fake prints them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/invoke.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

// Every string of an answer, and of the JSON texts inside its strings that the page parses again.
void collect_strings(const nlohmann::json& value, std::vector<std::string>& out) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    out.push_back(text);
    const auto inner = nlohmann::json::parse(text, nullptr, false);
    if (!inner.is_discarded() && (inner.is_object() || inner.is_array()))
      collect_strings(inner, out);
  } else if (value.is_structured()) {
    for (const auto& item : value) collect_strings(item, out);
  }
}

TEST(PowershellOutput, NonAsciiTextArrivesUnchangedInEveryCommandThatReadsIt) {
  const std::string title = "Caf\u00e9 \u2013 Zo\u00eb\u2019s notes";
  const std::string path = "C:\\\\Users\\\\Zo\u00eb\\\\r\u00e9sum\u00e9.exe";  // JSON-escaped
  const struct {
    const char* command;
    const char* args;
    std::string match;   // what only the command's script holds
    std::string output;  // what the script prints
  } cases[] = {
      {"get_detailed_processes", "{}", "WorkingSet64 -gt 10MB",
       R"([{"Name":"notes","Id":7,"MemoryMB":20.5,"CpuSeconds":1.0,"HasWindow":true,)"
       R"("WindowTitle":")" +
           title + R"(","Path":")" + path + R"(","Company":"","ProductName":""}])"},
      {"get_running_processes", "{}", "Select-Object -First 30",
       R"([{"Name":")" + title + R"(","Id":7,"MemoryMB":20.5,"CpuSeconds":1.0,"Path":")" + path +
           R"("}])"},
      {"get_storage_breakdown", "{}", "System.IO.DirectoryInfo",
       R"([{"name":"Users","path":")" + title + R"(","size_gb":1.5}])"},
      {"get_system_info", "{}", "Caption",
       R"({"Caption":")" + title + R"(","Version":"10.0","BuildNumber":"1"})"},
      {"get_startup_programs", "{}", "StartupApproved",
       R"([{"Name":")" + title + R"(","Command":")" + path +
           R"(","Location":"HKCU\\Run",)"
           R"("User":"u","IsDisabled":false,"ApprovedState":"enabled","TaskDisabled":false}])"},
      {"toggle_startup_program", R"({"name":"notes","enabled":false})",
       "$name = ", R"({"action":"disable","name":")" + title + R"(","found":true,"errors":[]})"},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    testing::IsolatedFolders folders{dir.path()};
    testing::FakeTools tools;
    // The other queries of a command print an ASCII answer of their own kind.
    tools.install("powershell",
                  {{.match = c.match, .stdout_text = c.output, .console_code_page = "cp850"},
                   {.stdout_text = "{}"}});
    const auto outcome = testing::call_command(c.command, c.args);
    ASSERT_TRUE(outcome) << c.command;
    ASSERT_TRUE(outcome->ok) << c.command << ": " << outcome->text;
    std::vector<std::string> strings;
    collect_strings(nlohmann::json::parse(outcome->text), strings);
    bool found = false;
    for (const auto& s : strings) found = found || s.find(title) != std::string::npos;
    EXPECT_TRUE(found) << c.command << ": " << outcome->text;
  }
}

}  // namespace
}  // namespace tovra::shell
