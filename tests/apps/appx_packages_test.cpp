#include "apps/appx_packages.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/install_date.hpp"
#include "core/clock.hpp"
#include "support/temp_env.hpp"

namespace tovra::apps {
namespace {

TEST(IndirectResourceString, RecognisesReferencesAfterTrimmingAndLowerCasing) {
  const struct {
    std::string text;
    bool indirect;
  } cases[] = {
      {"  MS-RESOURCE:AppName  ", true},
      {"@{Vendor.App_1.0_x64__abc?ms-resource://Vendor.App/Resources/Name}", true},
      {"@{anything", true},
      {"prefix ?ms-resource://x", true},
      {"ms-resource", false},
      {"ms-resourceAppName", false},
      {"Calculator", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_indirect_resource_string(c.text), c.indirect) << c.text;
}

// A loader that answers from a table and records what it was asked.
struct FakeLoader {
  std::map<std::string, std::string> answers;
  std::vector<std::pair<std::string, std::string>> asked;
  IndirectStringLoader loader() {
    return [this](std::string_view resource, std::string_view package) {
      asked.emplace_back(resource, package);
      const auto it = answers.find(std::string(resource));
      return it == answers.end() ? std::string() : it->second;
    };
  }
};

TEST(ResolveAppxDisplayName, TriesTheTextThenTheResourcesPath) {
  const std::string pkg = "Vendor.App_1.0_x64__abc";
  {
    FakeLoader fake{.answers = {{"ms-resource:Resources/AppName", "Vendor App"}}};
    EXPECT_EQ(resolve_appx_display_name("ms-resource:AppName", pkg, fake.loader()), "Vendor App");
    EXPECT_EQ(fake.asked,
              (std::vector<std::pair<std::string, std::string>>{
                  {"ms-resource:AppName", pkg}, {"ms-resource:Resources/AppName", pkg}}));
  }
  {
    FakeLoader fake;
    EXPECT_EQ(resolve_appx_display_name("ms-resource:///Resources/AppName", pkg, fake.loader()),
              std::nullopt);
    EXPECT_EQ(fake.asked.size(), 1u);  // already names the resources path
  }
  {
    FakeLoader fake{.answers = {{"ms-resource:AppName", " Direct "}}};
    EXPECT_EQ(resolve_appx_display_name("ms-resource:AppName", pkg, fake.loader()), " Direct ");
    EXPECT_EQ(fake.asked.size(), 1u);
  }
  {
    // Blank answers and answers that are still references do not count.
    FakeLoader fake{.answers = {{"ms-resource:AppName", "   "},
                                {"ms-resource:Resources/AppName", "ms-resource:Other"}}};
    EXPECT_EQ(resolve_appx_display_name("ms-resource:AppName", pkg, fake.loader()), std::nullopt);
  }
  {
    FakeLoader fake;  // other case: only the first attempt
    EXPECT_EQ(resolve_appx_display_name("MS-RESOURCE:AppName", pkg, fake.loader()), std::nullopt);
    EXPECT_EQ(fake.asked.size(), 1u);
  }
  {
    FakeLoader fake{.answers = {{"ms-resource:Resources/\xC3\x84pp", "\xC3\x84pp Name"}}};
    EXPECT_EQ(resolve_appx_display_name("ms-resource://\xC3\x84pp", pkg, fake.loader()),
              "\xC3\x84pp Name");
  }
}

TEST(InboxAppxPackages, MatchLowerCasedPrefixesInTableOrder) {
  const struct {
    std::string package;
    std::optional<std::string> name;
  } cases[] = {
      {"microsoft.windowscalculator_8wekyb3d8bbwe", "Calculator"},
      {"Microsoft.Paint_11.0_x64__8wekyb3d8bbwe", "Paint"},
      {"Microsoft.WindowsCalculator", "Calculator"},  // equal length
      {"MICROSOFT.ZUNEVIDEO_10", "Movies & TV"},
      {"Microsoft.6365217CE6EB4_1.0_x64__8wekyb3d8bbwe", "Microsoft Defender"},
      {"MicrosoftWindows.CrossDevice_1.0_x64__cw5n1h2txyewy", "Phone Link"},
      {"Clipchamp.Clipchamp_2.0_x64__yxz26nhyzhsrt", "Clipchamp"},
      {"Microsoft.XboxGameOverlay_1.0", "Xbox Game Overlay"},
      {"Microsoft.WindowsCalculato", std::nullopt},
      {"Microsoft.Windows.Photo", std::nullopt},
      {"Vendor.App", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(is_inbox_appx_package(c.package), c.name) << c.package;
}

constexpr const char* kManifest = R"(<?xml version="1.0" encoding="utf-8"?>
<Package xmlns="http://schemas.microsoft.com/appx/manifest/foundation/windows10"
         xmlns:uap="http://schemas.microsoft.com/appx/manifest/uap/windows10">
  <Identity Name="Vendor.App" Publisher="CN=Vendor" Version="1.0.0.0" />
  <Applications>
    <Application Id="App" Executable="bin\V&#xE9;ndor.exe" EntryPoint="Windows.FullTrustApplication">
      <uap:VisualElements DisplayName="Vendor App" />
    </Application>
    <Application Id="Second" Executable="second.exe" />
  </Applications>
</Package>
)";

TEST(AppxManifestExecutable, ReadsTheFirstApplicationsExecutable) {
  testing::TempDir dir;
  const auto folder = (dir / "Vendor.App_1.0_x64__abc").string();
  testing::write_file(dir / "Vendor.App_1.0_x64__abc" / "AppxManifest.xml", kManifest);
  EXPECT_EQ(read_appx_manifest_executable(folder), folder + "\\bin\\V\xC3\xA9ndor.exe");
  EXPECT_EQ(read_appx_manifest_executable(folder + "/"), folder + "\\bin\\V\xC3\xA9ndor.exe");
}

TEST(AppxManifestExecutable, GivesNothingWhenAnythingIsMissing) {
  testing::TempDir dir;
  const auto write = [&](const std::string& name, const std::string& content) {
    testing::write_file(dir / name / "AppxManifest.xml", content);
    return (dir / name).string();
  };
  EXPECT_EQ(read_appx_manifest_executable(""), std::nullopt);
  EXPECT_EQ(read_appx_manifest_executable("  "), std::nullopt);
  EXPECT_EQ(read_appx_manifest_executable((dir / "missing").string()), std::nullopt);
  EXPECT_EQ(read_appx_manifest_executable(write("broken", "<Package><Applications>")),
            std::nullopt);
  EXPECT_EQ(read_appx_manifest_executable(
                write("latin1", "<Package><Application Executable=\"x\xE9.exe\"/></Package>")),
            std::nullopt);
  EXPECT_EQ(
      read_appx_manifest_executable(write("blank",
                                          "<Package><Applications><Application Executable=\" \"/>"
                                          "</Applications></Package>")),
      std::nullopt);
  EXPECT_EQ(read_appx_manifest_executable(write("none",
                                                "<Package><Applications><Application Id=\"A\"/>"
                                                "</Applications></Package>")),
            std::nullopt);
}

std::string local_date_now() {
  const auto now = core::SystemClock().local_now();
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", now.year, now.month, now.day);
  return text;
}

TEST(FormatInstallDate, IsTheLocalCreationDateOfTheFolder) {
  testing::TempDir dir;
  const auto folder = dir / "App";
  std::filesystem::create_directory(folder);
  const auto before = local_date_now();
  const auto date = format_install_date(folder.string());
  const auto after = local_date_now();  // the same unless the test runs across midnight
  EXPECT_TRUE(date == before || date == after) << date;
  EXPECT_EQ(format_install_date((dir / "nope").string()), "");
  EXPECT_EQ(format_install_date(""), "");
  EXPECT_EQ(format_install_date(" \t"), "");
}

}  // namespace
}  // namespace tovra::apps
