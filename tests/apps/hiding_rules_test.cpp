#include "apps/hiding_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_env.hpp"

namespace tovra::apps {
namespace {

using R = HidingRule;

TEST(RegistryNameRules, EachRuleHidesItsCaseAndKeepsItsNeighbour) {
  const struct {
    std::string name;
    std::optional<HidingRule> rule;
  } cases[] = {
      {"", R::R1},
      {"   ", std::nullopt},  // not zero-length
      {"Security Update for Windows (KB5001234)", R::R2},
      {"Update Assistant KB Reader", R::R2},
      {"KB Manager", std::nullopt},
      {"Microsoft Edge Update", R::R3},
      {"Microsoft Office Click-to-Run Extensibility Component", R::R3},
      {"Universal General MIDI DLS Synth", R::R3},
      {"Adobe Acrobat Updater", std::nullopt},
      {"Microsoft Update Health Tools", std::nullopt},
      {"Windows SDK", R::R4},
      {"  windows sdk ", R::R4},
      {"Windows SDK AddOn", std::nullopt},
      {"Python 3.12.1 Core Interpreter (64-bit)", R::R5},
      {"Python 3.12.1 Add to Path (32-bit)", R::R5},
      {"Python 3.11.4 pip Bootstrap", R::R5},
      {"Python 3.12.1 (64-bit)", std::nullopt},
      {"Python Launcher", std::nullopt},
      {"Python 3.12 Core Interpreter", std::nullopt},
      {"Python 3.12.1 Core Interpreter (64-bit", std::nullopt},
      {"Python 3.12.1 Core Interpreter (x64)", std::nullopt},
      {"Windows Desktop Extension SDK", R::R6},
      {"Universal CRT Tools x64", R::R6},
      {"Windows SDK Desktop Headers x86", R::R6},
      {"My Universal CRT Viewer", std::nullopt},
      {"Microsoft .NET Host - 8.0.1 (x64)", R::R7},
      {"Microsoft .NET Runtime - 8.0.1 (x64)", R::R7},
      {"Microsoft .NET Host FX Resolver - 8.0.1 (x64)", R::R7},
      {"Microsoft .NET SDK 8.0.101 (x64)", std::nullopt},
      {"Microsoft Visual C++ 2022 X64 Minimum Runtime - 14.38", R::R8},
      {"Microsoft Visual C++ 2015-2022 Redistributable (x64)", std::nullopt},
      {"vs_FileTracker_Singleton", R::R9},
      {"Microsoft Visual Studio Setup Configuration", R::R9},
      {"Microsoft Visual Studio Community 2022", std::nullopt},
      {"\xC3\x9C"
       "bersetzer",
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(registry_name_hiding_rule(c.name), c.rule) << c.name;
}

TEST(PythonComponent, NeedsAFullVersionAndAKnownComponent) {
  const struct {
    std::string lower;
    bool hidden;
  } cases[] = {
      {"python 3.12.1 core interpreter (64-bit)", true},
      {"python 3.12.1 tcl/tk support", true},
      {"python 3.12.1 documentation (-bit)", true},  // four characters: no digits needed
      {"python 3.12.1  standard library ", true},
      {"python 3.12.1 core interpreter (x-bit)", false},
      {"python 3.12.1 core interpreter (64-bit) extra", false},
      {"python  3.12.1 core interpreter", false},  // space right after "python "
      {"python 3.a.1 core interpreter", false},
      {"python .. core interpreter", false},
      {"python 3.12.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_python_component(c.lower), c.hidden) << c.lower;
}

TEST(StaleEntry, HidesOnlyDeadFoldersWithNothingElseLeft) {
  testing::TempDir dir;
  const auto gone = (dir / "deleted-app").string();
  const auto present = dir.path().string();
  const UninstallEntryFacts dead{.install_folder = gone,
                                 .estimated_size_kb = std::nullopt,
                                 .uninstall_string = "MsiExec.exe /X{1}",
                                 .display_icon = "  "};
  const auto changed = [&](auto change) {
    auto entry = dead;
    change(entry);
    return entry;
  };
  const struct {
    const char* what;
    UninstallEntryFacts entry;
    bool stale;
  } cases[] = {
      {"dead", dead, true},
      {"size 0", changed([](auto& e) { e.estimated_size_kb = 0; }), true},
      {"size 1024", changed([](auto& e) { e.estimated_size_kb = 1024; }), false},
      {"folder exists", changed([&](auto& e) { e.install_folder = present; }), false},
      {"no folder", changed([](auto& e) { e.install_folder = ""; }), false},
      {"uninstaller", changed([](auto& e) { e.uninstall_string = "C:\\App\\uninst.exe /S"; }),
       false},
      {"unclosed quote", changed([](auto& e) { e.uninstall_string = "\"C:\\App\\uninst.exe /S"; }),
       true},
      {"blank uninstaller", changed([](auto& e) { e.uninstall_string = ""; }), true},
      {"icon", changed([](auto& e) { e.display_icon = "C:\\App\\app.exe,0"; }), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_stale_uninstall_entry(c.entry), c.stale) << c.what;
}

TEST(PackageRules, EachRuleHidesItsCaseAndKeepsItsNeighbour) {
  const std::string apps = "C:\\Program Files\\WindowsApps\\pkg";
  const struct {
    std::string folder, package;
    std::optional<HidingRule> rule;
  } cases[] = {
      {"C:\\Windows\\SystemApps\\Microsoft.Windows.Search_cw5n1h2txyewy", "x", R::P1},
      {"c:\\windows\\systemapps", "x", std::nullopt},  // no trailing separator
      {apps, "Microsoft.GetHelp_10.2_x64__8wekyb3d8bbwe", R::P2},
      {apps, "AIMgr_1.0_x64__8wekyb3d8bbwe", R::P2},
      {apps, "Vendor.AIMgr_1.0_x64__abc", std::nullopt},  // prefixes only
      {apps, "Microsoft.VCLibs.140.00_14.0.33519.0_x64__8wekyb3d8bbwe", R::P3},
      {apps, "Microsoft.VCLibs", std::nullopt},
      {apps, "Microsoft.UI.Xaml.2.8_8.2310.30001.0_x64__8wekyb3d8bbwe", R::P3},
      {apps, "Microsoft.WindowsCalculator_11.2210.0.0_neutral_split.scale-125_8wekyb3d8bbwe",
       R::P4},
      {apps, "Vendor.App_1.0.0.0_neutral_resources_abc", R::P4},
      {apps, "Vendor.Scale-App_1.0.0.0_x64__abc", std::nullopt},
      {apps, "Microsoft.WindowsAppRuntime.1.4_4000.1082.2259.0_x64__8wekyb3d8bbwe", R::P5},
      {apps, "MicrosoftCorporationII.WinAppRuntime.Main.1.4_4000.1082.2259.0_x64__8wekyb3d8bbwe",
       std::nullopt},
      {apps, "Microsoft.WindowsCalculator_11.2210.0.0_x64__8wekyb3d8bbwe", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(package_hiding_rule(c.folder, c.package), c.rule) << c.package;
}

TEST(EdgeWebViewEntries, AreDroppedAndTheRestKeepsItsOrder) {
  std::vector<InstalledApp> apps(4);
  apps[0].name = "Zed";
  apps[0].install_location = "C:\\Program Files\\Zed";
  apps[1].name = "Microsoft Edge WebView2 Runtime";
  apps[1].install_location = "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0";
  apps[2].name = "Microsoft Edge";
  apps[2].install_location = "C:\\Program Files\\Microsoft\\Edge\\Application";
  apps[3].name = "Alpha";
  apps[3].install_location = "c:\\x\\EDGEWEBVIEW\\APPLICATION";
  drop_edge_webview_entries(apps);
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].name, "Zed");
  EXPECT_EQ(apps[1].name, "Microsoft Edge");
}

}  // namespace
}  // namespace tovra::apps
