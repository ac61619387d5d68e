// The scripts of the Apps page: processes, startup entries and switching one on or off, and the
// storage breakdown of the Cleaning page.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "apps/processes.hpp"
#include "apps/startup_list.hpp"
#include "apps/startup_toggle.hpp"
#include "files/storage_breakdown.hpp"
#include "powershell/script_suite.hpp"

namespace tovra::testing {
namespace {

using nlohmann::json;

// Processes above 10 MB: chrome (500 MB, 123.456 s, a window) and explorer (150 MB, 45.04 s);
// Idle (8 KB) is left out.
using DetailedProcessesScript = ScriptCase;
const CoveredScripts kDetailed{{"src/apps/processes.cpp", "kDetailedScript"}};

TEST_P(DetailedProcessesScript, ListsTheProcessesAboveTenMegabytes) {
  const auto text = apps::read_detailed_processes();
  ASSERT_TRUE(text.has_value()) << text.error();
  const auto rows = json::parse(*text);
  ASSERT_TRUE(rows.is_array()) << *text;
  ASSERT_EQ(rows.size(), empty() ? 0u : single() ? 1u : 2u) << *text;
  if (empty()) return;
  const auto& first = rows[0];
  EXPECT_EQ(first.at("Name"), nonascii() ? "Überwachung" : "chrome");
  EXPECT_EQ(first.at("Id"), 4410);
  EXPECT_EQ(first.at("MemoryMB"), 500.0);
  EXPECT_EQ(first.at("CpuSeconds"), 123.5);
  EXPECT_EQ(first.at("HasWindow"), true);
  EXPECT_EQ(first.at("Company"), nonascii() ? "Škoda Ünternehmen" : "Google LLC");
  EXPECT_EQ(first.at("DisplayName"), nonascii() ? "Überwachung – Dienst 😀" : "Google Chrome");
  if (nonascii()) {
    EXPECT_EQ(first.at("WindowTitle"), "日本語のウィンドウ – Ärger");
  }
  if (!single()) {
    EXPECT_EQ(rows[1].at("Name"), "explorer");
    EXPECT_EQ(rows[1].at("HasWindow"), false);
    EXPECT_EQ(rows[1].at("CpuSeconds"), 45.0);
  }
}
TOVRA_SCRIPT_CASES(DetailedProcessesScript);

using RunningProcessesScript = ScriptCase;
const CoveredScripts kRunning{{"src/apps/processes.cpp", "kRunningScript"}};

TEST_P(RunningProcessesScript, ListsTheLargestProcessesFirst) {
  const auto text = apps::read_running_processes();
  ASSERT_TRUE(text.has_value()) << text.error();
  if (empty()) {
    EXPECT_TRUE(*text == "" || *text == "[]") << *text;
    return;
  }
  auto rows = json::parse(*text);
  // One process prints as an object of its own.
  if (single()) {
    ASSERT_TRUE(rows.is_object()) << *text;
    rows = json::array({rows});
  }
  ASSERT_EQ(rows.size(), single() ? 1u : 3u) << *text;
  EXPECT_EQ(rows[0].at("Name"), nonascii() ? "Überwachung" : "chrome");
  EXPECT_EQ(rows[0].at("MemoryMB"), 500.0);
  EXPECT_EQ(rows[0].at("CpuSeconds"), 123.5);
  if (!single()) {
    EXPECT_EQ(rows[2].at("Name"), "Idle");
    EXPECT_EQ(rows[2].at("CpuSeconds"), 0);
  }
}
TOVRA_SCRIPT_CASES(RunningProcessesScript);

// Win32_StartupCommand rows with their StartupApproved values: OneDrive enabled (HKCU Run, 2),
// SecurityHealth disabled (HKLM Run, 3), and the startup-folder shortcut "Send to OneNote",
// whose approval value is named after the shortcut file, "Send to OneNote.lnk" (3).
using StartupListScript = ScriptCase;
const CoveredScripts kStartupList{{"scripts/startup_list.ps1", ""}};

TEST_P(StartupListScript, GivesEachEntryTheStateItsApprovalValueSays) {
  const auto text = apps::read_startup_programs();
  ASSERT_TRUE(text.has_value()) << text.error();
  const auto rows = json::parse(*text);
  std::map<std::string, bool> disabled;
  for (const auto& row : rows) disabled[row.at("Name")] = row.at("IsDisabled");
  std::map<std::string, bool> expected;
  if (nonascii())
    expected = {{"Kalender Ärger", true}};
  else if (single())
    expected = {{"OneDrive", false}};
  else if (!empty())
    expected = {{"OneDrive", false}, {"SecurityHealth", true}, {"Send to OneNote", true}};
  EXPECT_EQ(disabled, expected) << *text;
}
TOVRA_SCRIPT_CASES(StartupListScript);

// ---- Switching startup entries on and off ------------------------------------------------------

constexpr std::string_view kCv = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

std::string key(std::string_view hive, std::string_view rest) {
  return std::string(hive) + "\\" + std::string(rest);
}
std::string cv(std::string_view hive, std::string_view rest) {
  return key(hive, std::string(kCv) + "\\" + std::string(rest));
}
json approval(int flag) {
  return {{"Kind", "Binary"}, {"Data", {flag, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
}
json text_value(std::string_view text) {
  return {{"Kind", "String"}, {"Data", text}};
}

// A value of the registry the mock left, or null; key and value names compare as Windows
// compares them, without case.
json value_at(const json& registry, const std::string& key_name, const std::string& value) {
  const auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  for (const auto& [k, values] : registry.items()) {
    if (lower(k) != lower(key_name)) continue;
    for (const auto& [name, v] : values.items())
      if (lower(name) == lower(value)) return v;
  }
  return nullptr;
}
int flag_at(const json& registry, const std::string& key_name, const std::string& value) {
  const auto v = value_at(registry, key_name, value);
  return v.is_null() ? -1 : v.at("Data").at(0).get<int>();
}

class StartupToggleScripts : public ScriptCase {
 protected:
  std::string entry() const { return nonascii() ? "Kalender Ärger" : "Zoom O'Brien"; }
  std::string command() const { return "\"C:\\Program Files\\App\\app.exe\" --tray"; }
  json registry_after(json registry, bool enabled, bool expect_found = true) {
    if (empty()) registry = json::object();
    windows().use_registry(registry.dump());
    const auto answer = apps::set_startup_entry_state(entry(), enabled);
    if (empty()) {
      EXPECT_FALSE(answer.has_value());
      return json::parse(windows().registry_json().empty() ? "{}" : windows().registry_json());
    }
    EXPECT_EQ(answer.has_value(), expect_found) << (answer ? *answer : answer.error());
    return json::parse(windows().registry_json());
  }
};
const CoveredScripts kStartupToggle{{"scripts/startup_disable.ps1", ""},
                                    {"scripts/startup_enable.ps1", ""}};

// The entry's own approval value gets the flag; no marker goes into the approval keys of other
// places (Run32 and StartupFolder hold 32-bit machine entries and shortcuts).
TEST_P(StartupToggleScripts, DisablesAUserRunEntryThroughItsOwnApprovalValue) {
  // The approval keys Windows keeps for the other places are there, as on most machines.
  json registry = {{cv("HKCU", "Run"), {{entry(), text_value(command())}}},
                   {cv("HKCU", "Explorer\\StartupApproved\\Run"), {{entry(), approval(2)}}},
                   {cv("HKCU", "Explorer\\StartupApproved\\Run32"), json::object()},
                   {cv("HKCU", "Explorer\\StartupApproved\\StartupFolder"), json::object()},
                   {cv("HKLM", "Explorer\\StartupApproved\\Run"), json::object()}};
  const auto after = registry_after(registry, false);
  if (empty()) return;
  EXPECT_EQ(flag_at(after, cv("HKCU", "Explorer\\StartupApproved\\Run"), entry()), 3);
  EXPECT_EQ(flag_at(after, cv("HKCU", "Explorer\\StartupApproved\\Run32"), entry()), -1);
  EXPECT_EQ(flag_at(after, cv("HKCU", "Explorer\\StartupApproved\\StartupFolder"), entry()), -1);
  EXPECT_EQ(flag_at(after, cv("HKLM", "Explorer\\StartupApproved\\Run"), entry()), -1);
  EXPECT_EQ(value_at(after, cv("HKCU", "Run"), entry()), text_value(command()));
  EXPECT_EQ(value_at(after, key("HKCU", "SOFTWARE\\Tovra\\StartupBackups\\" + entry()), "HKCU_Run"),
            text_value(command()));
}

// 32-bit programs register for every user under WOW6432Node; their approval key is Run32.
TEST_P(StartupToggleScripts, DisablesAThirtyTwoBitMachineEntry) {
  const auto wow_run =
      key("HKLM", "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run");
  const auto after = registry_after({{wow_run, {{entry(), text_value(command())}}}}, false);
  if (empty()) return;
  EXPECT_EQ(flag_at(after, cv("HKLM", "Explorer\\StartupApproved\\Run32"), entry()), 3);
  EXPECT_EQ(flag_at(after, cv("HKLM", "Explorer\\StartupApproved\\Run"), entry()), -1);
  EXPECT_EQ(value_at(after, wow_run, entry()), text_value(command()));
  EXPECT_EQ(
      value_at(after, key("HKCU", "SOFTWARE\\Tovra\\StartupBackups\\" + entry()), "HKLM_Run32"),
      text_value(command()));
}

TEST_P(StartupToggleScripts, EnablesAThirtyTwoBitMachineEntry) {
  const auto wow_run =
      key("HKLM", "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run");
  const auto after =
      registry_after({{wow_run, {{entry(), text_value(command())}}},
                      {cv("HKLM", "Explorer\\StartupApproved\\Run32"), {{entry(), approval(3)}}}},
                     true);
  if (empty()) return;
  EXPECT_EQ(flag_at(after, cv("HKLM", "Explorer\\StartupApproved\\Run32"), entry()), 2);
  EXPECT_EQ(value_at(after, wow_run, entry()), text_value(command()));
  // Nothing is rebuilt under a key Windows never reads.
  EXPECT_EQ(value_at(after, cv("HKLM", "Run32"), entry()), nullptr);
  EXPECT_EQ(value_at(after, cv("HKLM", "Run"), entry()), nullptr);
}

// A startup-folder shortcut's approval value is named after the file, "<name>.lnk".
TEST_P(StartupToggleScripts, SwitchesAStartupFolderShortcut) {
  const auto folder = cv("HKCU", "Explorer\\StartupApproved\\StartupFolder");
  const auto off = registry_after({{folder, {{entry() + ".lnk", approval(2)}}}}, false);
  if (empty()) return;
  EXPECT_EQ(flag_at(off, folder, entry() + ".lnk"), 3);
  EXPECT_EQ(flag_at(off, folder, entry()), -1);
  const auto on = registry_after(off, true);
  EXPECT_EQ(flag_at(on, folder, entry() + ".lnk"), 2);
  EXPECT_EQ(flag_at(on, folder, entry()), -1);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, StartupToggleScripts, ::testing::ValuesIn([] {
                           std::vector<Scenario> some;
                           for (const auto& s : all_scenarios())
                             if (s.name != "single" && s.name != "de_DE") some.push_back(s);
                           return some;
                         }()),
                         scenario_name);

// ---- Storage breakdown -------------------------------------------------------------------------

// The Windows and program folders are where this Windows says (D: here), not where they usually
// are. The folders cannot be walked off Windows, so every size is 0.
using StorageBreakdownScript = ScriptCase;
const CoveredScripts kStorage{{"src/files/storage_breakdown.cpp", "kScript"}};

TEST_P(StorageBreakdownScript, MeasuresTheFoldersThisWindowsNames) {
  const auto rows = files::read_storage_breakdown();
  ASSERT_TRUE(rows.has_value()) << rows.error();
  std::map<std::string, std::string> paths;
  for (const auto& row : *rows) {
    paths[row.name] = row.path;
    EXPECT_EQ(row.size_gb, 0.0) << row.name;
  }
  const std::string profile = std::getenv("USERPROFILE");
  const std::map<std::string, std::string> expected{
      {"Windows", "D:\\Windows"},
      {"Program Files", "D:\\Program Files"},
      {"Program Files (x86)", "D:\\Program Files (x86)"},
      {"AppData (apps)", profile + "\\AppData"},
      {"Users (your files)", profile},
      {"Downloads", profile + "\\Downloads"},
      {"Documents", profile + "\\Documents"},
      {"Videos", profile + "\\Videos"},
      {"Music", profile + "\\Music"},
      {"Pictures", profile + "\\Pictures"}};
  EXPECT_EQ(paths, expected);
}
INSTANTIATE_TEST_SUITE_P(Scenarios, StorageBreakdownScript, ::testing::ValuesIn([] {
                           std::vector<Scenario> some;
                           for (const auto& s : all_scenarios())
                             if (shows_typical_machine(s)) some.push_back(s);
                           return some;
                         }()),
                         scenario_name);

}  // namespace
}  // namespace tovra::testing
