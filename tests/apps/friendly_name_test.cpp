#include "apps/friendly_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovra::apps {
namespace {

struct Case {
  std::string name, command, expected;
};

void expect_names(std::initializer_list<Case> cases) {
  for (const auto& c : cases)
    EXPECT_EQ(friendly_app_name(c.name, c.command), c.expected)
        << "name '" << c.name << "' command '" << c.command << "'";
}

TEST(FriendlyAppName, KnownExecutablesWithTheirSuffixes) {
  expect_names({
      {"disabled_RtkAudUService64.exe", "", "Realtek Audio Service"},
      {"Disabled_RtkAudUService64.exe", "", "Realtek Audio Service"},
      {"OfficeClickToRun.exe", "", "Office Click-to-Run"},
      {"taskhostw.exe", "", "Task Host"},
      {"SearchIndexer.exe", "", "Windows Search Indexer"},
      {"HPSupportSolutionsFrameworkService.exe", "", "HP Support Assistant"},
      {"microsoft.startfeed.provider", "", "Microsoft Start Feed"},
      {"RtkAudService64.exe", "", "Realtek Audio Service"},  // ".exe" then "64" dropped
      {"  msedge  ", "", "Microsoft Edge"},
      {"igfxTrayw", "", "Intel Graphics Tray"},  // the "w" suffix
  });
}

TEST(FriendlyAppName, ApplicationIds) {
  expect_names({
      {"org.whispersystems.signal-desktop", "", "Signal"},
      {"com.docker.backend", "", "Docker"},
      {"com.microsoft.teams2", "", "Microsoft Teams"},
      {"COM.Spotify.Client", "", "Spotify"},
      {"com.github.desktop", "", "GitHub"},
      {"com.github.App", "", "GitHub"},
      {"com.github.", "", "GitHub"},
      {"com.github.GitHubClient", "", "GitHub Githubclient"},
      {"com.github.foo.\xC3\x9F"
       "ync",
       "", "GitHub SSync"},
      {"electron.app.Obsidian", "", "Obsidian"},
      {"Electron.App.X", "", "Electron.App.X"},  // exact case only, then unchanged
      {"com.squirrel.Discord.Discord", "", "Discord"},
      {"io.foo.bar", "", "bar"},
      {"com.x.y.", "", "com.x.y."},
      {"vendor.x.Tool", "", "vendor.x.Tool"},  // first label not generic
  });
}

TEST(FriendlyAppName, VendorPrefixesAndTokens) {
  expect_names({
      {"IntelAudioService", "", "Intel Audio Service"},
      {"intelaudioservice", "", "intelaudioservice"},
      {"igfxEM", "", "Intel Graphics EM"},
      {"RtkNGUI64", "", "Realtek NGUI"},
      {"HPAudioSwitch", "", "HP Audio Switch"},
      {"hpwmisvc", "", "HP Wmi Service"},
      {"hpmsgaudauth", "", "HP Message Audio Authentication"},
      {"hpsvcsmon", "", "HP Services Mon"},
      {"HPAudioSoftware Service", "", "HP Audio Service"},
      {"HPCpHDCPSvc", "", "HP Cp HDCP Svc"},
      {"Rtk2Go", "", "Realtek 2 Go"},
      {"hp.x.svc", "", "HP X Service"},  // dots dropped before the token split
      {"hp", "", "hp"},                  // too short for a vendor prefix
      {"rtkfoo", "", "rtkfoo"},
  });
}

TEST(FriendlyAppName, FallsBackToTheNameOrTheExecutable) {
  expect_names({
      {"Steam Client", "C:\\Steam\\steam.exe", "Steam Client"},
      {"SecurityHealthSystray", "C:\\Windows\\System32\\x.exe", "SecurityHealthSystray"},
      {"onedrive", "\"C:\\Users\\a\\OneDrive.exe\" /background", "Onedrive"},
      {"intelaudioservice", "", "intelaudioservice"},
      {"", "\"C:\\Program Files\\Foo\\foobar.exe\" --tray", "Foobar"},
      {"disabled_",
       "C:\\Tools\\\xC3\x9F"
       "tool.exe",
       "SStool"},
      {"   ", "", ""},
      {"disabled_", "", ""},
      {"\xC3\xA9"
       "diteur",
       "",
       "\xC3\xA9"
       "diteur"},  // non-ASCII name without a command
  });
}

TEST(CapitalizeFirst, UpperCasesOnlyTheFirstCharacter) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"chrome", "Chrome"},
      {"FooBar", "FooBar"},
      {"", ""},
      {"\xC3\x9F"
       "x",
       "SSx"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},
      {"1abc", "1abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(capitalize_first(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tovra::apps
