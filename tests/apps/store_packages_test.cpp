/*
 * Pins how package details are cut out of Windows-style text: a publisher's common name, a
 * Settings link, a folder name and a resource string. Tables of input and expected output drive
 * the first three, where unusable input gives an empty text or the general Settings page and not
 * an error. The last looks its answers up in a JSON file that the test writes into isolated
 * folders.
 */
#include "apps/store_packages.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_env.hpp"

namespace tovra::apps {
namespace {

// Quotes protect a comma inside the name, and white space is trimmed inside them as well as
// outside. The key is matched in upper case only, and an unclosed quote gives nothing rather than
// the rest of the line.
TEST(ParseCn, TakesTheCommonName) {
  const struct {
    std::string dn, cn;
  } cases[] = {
      {"CN=Example, O=Example, C=US", "Example"},
      {"CN=  Example Ltd  ", "Example Ltd"},
      {"O=Org, CN=Later, C=US", "Later"},
      {"CN=\"Pets, Inc.\", O=Pets", "Pets, Inc."},
      {"CN= \" Spaced \" , O=x", "Spaced"},
      {"CN=\"Never closed, O=x", ""},
      {"cn=lower case", ""},
      {"O=No Common Name", ""},
      {"CN=", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cn(c.dn), c.cn) << c.dn;
}

// The family is the part before the first underscore joined to the part after the last, which
// drops version and architecture. With a single underscore both parts meet there and the text
// stays as it was. If either part is empty, the link opens the general page.
TEST(PackageSettingsLink, NamesThePackageFamily) {
  const struct {
    std::string full_name, link;
  } cases[] = {
      {"Microsoft.WindowsCalculator_11.2210.0.0_x64__8wekyb3d8bbwe",
       "ms-settings:appsfeatures?activationSource=SMI-App-Microsoft.WindowsCalculator_"
       "8wekyb3d8bbwe"},
      {"Vendor.App_abc", "ms-settings:appsfeatures?activationSource=SMI-App-Vendor.App_abc"},
      {"NoUnderscore", "ms-settings:appsfeatures"},
      {"_1.0_x64__pub", "ms-settings:appsfeatures"},
      {"Vendor.App_1.0_", "ms-settings:appsfeatures"},
      {"  ", "ms-settings:appsfeatures"},
      {"", "ms-settings:appsfeatures"},
  };
  for (const auto& c : cases) EXPECT_EQ(package_settings_link(c.full_name), c.link) << c.full_name;
}

// Backslashes must split on every system, which std::filesystem would not do on POSIX.
TEST(PathFileName, IsTheLastComponentWithoutTrailingSeparators) {
  const struct {
    std::string path, name;
  } cases[] = {
      {"C:\\Program Files\\WindowsApps\\Vendor.App_1.0_x64__abc", "Vendor.App_1.0_x64__abc"},
      {" C:\\Apps\\Vendor.App_1.0_x64__abc\\/ ", "Vendor.App_1.0_x64__abc"},
      {"/opt/apps/Vendor.App", "Vendor.App"},
      {"Vendor.App", "Vendor.App"},
      {"\\\\", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(path_file_name(c.path), c.name) << c.path;
}

TEST(LoadIndirectString, AsksTheLoaderOnlyWithBothParts) {
  if (!testing::windows_services_are_stand_ins())
    GTEST_SKIP() << "the strings are recorded for the stand-in loader";
  testing::TempDir temp;
  testing::IsolatedFolders folders(temp.path());
  testing::write_file(folders.data_home() / "Tovra" / "indirect_strings.json",
                      R"({"@{Pkg_1_x64__p?ms-resource:Name}": "Resolved",
                          "@{Pkg_1_x64__p? ms-resource:Name }": "Untrimmed"})");
  EXPECT_EQ(load_indirect_string("ms-resource:Name", "Pkg_1_x64__p"), "Resolved");
  // The resource goes into the "@{package?resource}" key with its spaces, so this call finds the
  // second entry and not the first.
  EXPECT_EQ(load_indirect_string(" ms-resource:Name ", "Pkg_1_x64__p"), "Untrimmed");
  EXPECT_EQ(load_indirect_string("ms-resource:Other", "Pkg_1_x64__p"), "");
  EXPECT_EQ(load_indirect_string("ms-resource:Name", "  "), "");
  EXPECT_EQ(load_indirect_string("", "Pkg_1_x64__p"), "");
  // The same lookup succeeded above, so an empty answer here shows that the file is read again and
  // that broken JSON is no error.
  testing::write_file(folders.data_home() / "Tovra" / "indirect_strings.json", "{broken");
  EXPECT_EQ(load_indirect_string("ms-resource:Name", "Pkg_1_x64__p"), "");
}

}  // namespace
}  // namespace tovra::apps
