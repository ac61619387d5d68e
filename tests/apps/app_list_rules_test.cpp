#include "apps/app_list_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovra::apps {
namespace {

TEST(NormalizeAppDisplayName, TidiesMicrosoftsOwnNamesOnly) {
  const std::string bing = "Microsoft.BingWeather_4.53.0.0_x64__8wekyb3d8bbwe";
  const struct {
    std::string name, publisher, package, expected;
  } cases[] = {
      {"Microsoft Photos", "Microsoft Corporation", "", "Photos"},
      {"  Microsoft Teams ", "Microsoft Corporation", "", "Teams"},
      {"Microsoft Edge", "Microsoft Corporation", "", "Microsoft Edge"},
      {"Microsoft 365 Apps for business", "Microsoft Corporation", "",
       "Microsoft 365 Apps for business"},
      {"Microsoft 365", "Microsoft Corporation", "", "Microsoft 365"},
      {"Microsoft 365x", "Microsoft Corporation", "", "365x"},  // not the brand as a word
      {"Microsoft 365\xC3\xA9", "Microsoft Corporation", "", "365\xC3\xA9"},
      {"Microsoft To Do", "Microsoft Corporation", "", "Microsoft To Do"},
      {"Microsoft Photos", "Example Ltd.", "", "Microsoft Photos"},
      {"Microsoft XY", "Microsoft Corporation", "", "Microsoft XY"},
      {"MICROSOFT Paint", "Microsoft Corporation", "", "MICROSOFT Paint"},  // capital M only
      {"Microsoft Paint", "Microsoft Corp.", "", "Paint"},
      {"Microsoft Paint", "microsoft corp", "",
       "Microsoft Paint"},  // not exactly "microsoft corp."
      {"Microsoft Paint", "Microsoft Windows", "", "Paint"},
      {"Microsoft Clock", "", "Microsoft.WindowsAlarms_1_x64__8wekyb3d8bbwe", "Clock"},
      {"MSN Weather", "", bing, "Weather"},
      {"msn news", "", "Microsoft.BingNews_1_x64__8wekyb3d8bbwe", "News"},
      {"Msn Weather", "", bing, "Msn Weather"},
      {"MSN X", "", bing, "MSN X"},  // rest shorter than two bytes
      {"MSN \xC3\x9F"
       "port",
       "", bing, "SSport"},
      {" \t ", "Microsoft Corporation", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalize_app_display_name(c.name, c.publisher, c.package), c.expected) << c.name;
}

TEST(AppDedupeKey, DropsLabelsAndVersions) {
  const struct {
    std::string name, key;
  } cases[] = {
      {"Python 3.12.1 (64-bit)", "python"},
      {"Acme Tool version 2.43.0", "acme tool version"},
      {"Acme Chat (User)", "acme chat"},
      {"Acme Browser (x64 en-US)", "acme browser (x64 en-us)"},
      {"Acme Zip 23.01 (x64)", "acme zip 23.01 (x64)"},
      {"Acme  Tool (User) (64-bit)", "acme tool"},
      {"Acme (32-bit) (User) (64-bit)", "acme (32-bit)"},  // at most two labels
      {"Acme(User)", "acme(user)"},                        // needs a blank before "("
      {"(User)", "(user)"},
      {"Acme (-bit)", "acme (-bit)"},  // five characters at least
      {"  Acme \t Tool   1.0  ", "acme tool"},
      {"7-Zip 23.01", "7-zip"},
      {"1.0", "1.0"},  // a lone word is never cut
      {"\xC3\x89"
       "DITEUR 2",
       "\xC3\xA9"
       "diteur"},
  };
  for (const auto& c : cases) EXPECT_EQ(app_dedupe_key(c.name), c.key) << c.name;
}

InstalledApp app(std::string name, std::string location, std::string version = "") {
  InstalledApp a;
  a.name = std::move(name);
  a.install_location = std::move(location);
  a.version = std::move(version);
  return a;
}

TEST(DedupedAppList, FirstStaysUnlessOnlyTheLaterHasAFolder) {
  DedupedAppList list;
  list.add(app("Acme Tool 1.0", "", "hklm"));  // no folder
  list.add(app("Other", "C:\\Other"));
  list.add(app("acme tool (User)", "C:\\Acme", "hkcu"));  // replaces in place
  list.add(app("Acme Tool", "D:\\Acme", "store"));        // dropped: first has a folder now
  list.add(app("Both", "C:\\Both", "first"));
  list.add(app("BOTH", "C:\\Both2", "second"));  // dropped
  list.add(app("Bare", " ", "first"));
  list.add(app("bare", "", "second"));  // dropped: the later has none either
  const auto& apps = list.apps();
  ASSERT_EQ(apps.size(), 4u);
  EXPECT_EQ(apps[0].version, "hkcu");
  EXPECT_EQ(apps[0].install_location, "C:\\Acme");
  EXPECT_EQ(apps[1].name, "Other");
  EXPECT_EQ(apps[2].version, "first");
  EXPECT_EQ(apps[3].version, "first");
}

TEST(RegistryAppKind, RuntimesSystemPartsAndUserApps) {
  const struct {
    std::string name, uninstall;
    AppKind kind;
  } cases[] = {
      {"Microsoft Visual C++ 2015-2022 Redistributable (x64)", "x", AppKind::Runtime},
      {"Windows SDK AddOn", "x", AppKind::Runtime},
      {"Microsoft Edge Update", "", AppKind::Runtime},
      {"Contoso Visual C++ Runtime Pack", "x", AppKind::Runtime},
      {"Contoso visual c++ redistributable", "", AppKind::Runtime},
      {"Contoso Visual C++ Tools", "x", AppKind::UserApp},
      {"Intel Driver Pack", "  ", AppKind::SystemApp},
      {"7-Zip", "C:\\7-Zip\\uninst.exe", AppKind::UserApp},
  };
  for (const auto& c : cases) EXPECT_EQ(registry_app_kind(c.name, c.uninstall), c.kind) << c.name;
}

TEST(PackageAppKind, SystemPartsByTableRuntimeOrPublisherOutsideTheUserFolder) {
  const struct {
    std::string package, folder;
    AppKind kind;
  } cases[] = {
      {"Microsoft.WindowsAlarms_1.0_x64__8wekyb3d8bbwe", "C:\\Program Files\\WindowsApps\\x",
       AppKind::SystemApp},
      {"Microsoft.WindowsAlarms_1.0_x64__8wekyb3d8bbwe", "C:\\Users\\a\\AppData\\Local\\x",
       AppKind::UserApp},
      {"Microsoft.WindowsCalculator_11_x64__8wekyb3d8bbwe", "C:\\Users\\a\\x", AppKind::SystemApp},
      {"MicrosoftCorporationII.WinAppRuntime.Main.1.4_1_x64__abc", "C:\\Users\\a\\x",
       AppKind::SystemApp},
      {"MicrosoftWindows.Client.CBS_1_x64__cw5n1h2txyewy", "", AppKind::SystemApp},
      {"Vendor.App_1.0_x64__abcdefghijklm", "C:\\Program Files\\WindowsApps\\x", AppKind::UserApp},
  };
  for (const auto& c : cases)
    EXPECT_EQ(package_app_kind(c.package, c.folder), c.kind) << c.package << " " << c.folder;
}

TEST(NameOrder, LowerCasedBytesWithStableTies) {
  std::vector<InstalledApp> apps{app("b", ""),
                                 app("A", "", "1"),
                                 app("a", "", "2"),
                                 app("Zoom", ""),
                                 app("apple", "", "3"),
                                 app("App", ""),
                                 app("APPLE", "", "4"),
                                 app("\xC3\xA9"
                                     "clair",
                                     ""),
                                 app("Apple", "", "5")};
  sort_apps_by_name(apps);
  std::vector<std::string> order;
  for (const auto& a : apps) order.push_back(a.name + a.version);
  EXPECT_EQ(order,
            (std::vector<std::string>{"A1", "a2", "App", "apple3", "APPLE4", "Apple5", "b", "Zoom",
                                      "\xC3\xA9"
                                      "clair"}));

  EXPECT_TRUE(cmp_name_case_insensitive("App", "apple"));
  EXPECT_FALSE(cmp_name_case_insensitive("apple", "APPLE"));
  EXPECT_TRUE(cmp_name_case_insensitive("apple", "Zoom"));
  EXPECT_TRUE(cmp_name_case_insensitive("zoom", "\xC3\x89t\xC3\xA9"));  // UTF-8 bytes above ASCII
}

}  // namespace
}  // namespace tovra::apps
