#include "apps/apps_audit.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "platform/child_process.hpp"
#include "platform/registry.hpp"
#include "support/temp_env.hpp"

namespace tovra::apps {
namespace {

namespace fs = std::filesystem;
using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistryValue;

const fs::path kFixture = fs::path(TOVRA_SOURCE_DIR) / "tests/fixtures/apps/installed_apps";

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string today() {
  const auto now = core::local_from_unix(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", now.year, now.month, now.day);
  return text;
}

void make_sized_file(const fs::path& path, std::uintmax_t size) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, "");
  fs::resize_file(path, size);  // sparse: the listing reports the size without the disk use
}

// A machine made of the fixture: a folder tree (sizes, manifests, links), the registry stand-in
// with its paths pointing into the tree, and the resource loader's strings.
class FixtureMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::windows_services_are_stand_ins())
      GTEST_SKIP() << "the recorded machine is files that only the stand-ins read";
    const auto tree = nlohmann::json::parse(testing::read_file(kFixture / "tree.json"));
    for (const auto& [path, size] : tree["files"].items())
      make_sized_file(root() / path, size.get<std::uintmax_t>());
    for (const auto& [path, source] : tree["copies"].items()) {
      fs::create_directories((root() / path).parent_path());
      fs::copy_file(kFixture / source.get<std::string>(), root() / path);
    }
    for (const auto& [path, target] : tree["links"].items())
      fs::create_symlink(root() / target.get<std::string>(), root() / path);
    fs::create_directories(folders_.data_home() / "Tovra");
    testing::write_file(store() / "registry.json", with_root(kFixture / "registry.json"));
    fs::copy_file(kFixture / "indirect_strings.json", store() / "indirect_strings.json");
    env_.set("TOVRA_FIXTURE_ROOT", root().string());
  }

  fs::path root() const { return temp_.path() / "machine"; }
  fs::path store() const { return folders_.data_home() / "Tovra"; }
  std::string with_root(const fs::path& file) const {
    return replace_all(testing::read_file(file), "${ROOT}", root().string());
  }

  testing::TempDir temp_;
  testing::IsolatedFolders folders_{temp_.path()};
  testing::ScopedEnv env_;
};

TEST_F(FixtureMachine, ListsTheExpectedAppsInNameOrder) {
  FolderSizeCache sizes;
  const auto actual = installed_app_list_json(collect_installed_apps(sizes));
  const auto expected = nlohmann::ordered_json::parse(
      replace_all(with_root(kFixture / "expected.json"), "${TODAY}", today()));
  EXPECT_EQ(actual, expected) << actual.dump(2);
}

TEST_F(FixtureMachine, TheCliPrintsTheListOfARegistryFile) {
  // The recorded registry is read from the file given; the store of the isolated folders is empty.
  const auto recorded = temp_.path() / "recorded-registry.json";
  fs::rename(store() / "registry.json", recorded);
  const std::string args[] = {"installed-apps", recorded.string()};
  const auto run = platform::run_child(TOVRA_BINARY_DIR "/tovra-cli", args);
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
  const auto expected = nlohmann::ordered_json::parse(
      replace_all(with_root(kFixture / "expected.json"), "${TODAY}", today()));
  EXPECT_EQ(nlohmann::ordered_json::parse(run.stdout_bytes), expected);
}

TEST_F(FixtureMachine, ASecondCallListsNoUnchangedFolderAgain) {
  FolderSizeCache sizes;
  const auto first = collect_installed_apps(sizes);
  const auto after_first = sizes.counts();
  ASSERT_GT(after_first.folders_listed, 0u);

  EXPECT_EQ(collect_installed_apps(sizes), first);
  const auto after_second = sizes.counts();
  EXPECT_EQ(after_second.folders_listed, after_first.folders_listed);
  EXPECT_EQ(after_second.folders_reused, after_first.folders_listed);

  // A folder that changes is listed again, and only that one.
  make_sized_file(root() / "Programs/Photo Tool/data/new.bin", 10240);
  const auto third = collect_installed_apps(sizes);
  EXPECT_EQ(sizes.counts().folders_listed, after_first.folders_listed + 1);
  const auto photo = std::find_if(third.begin(), third.end(),
                                  [](const InstalledApp& app) { return app.name == "Photo Tool"; });
  ASSERT_NE(photo, third.end());
  EXPECT_EQ(photo->size_kb, 300u + 3u + 10u);
}

TEST_F(FixtureMachine, ReadsTheOtherSourcesWhenRootsAreMissing) {
  // No HKLM roots at all: the user's root and the packages still come through.
  auto registry = nlohmann::json::parse(testing::read_file(store() / "registry.json"));
  registry.erase("HKEY_LOCAL_MACHINE");
  testing::write_file(store() / "registry.json", registry.dump());
  FolderSizeCache sizes;
  std::vector<std::string> names;
  for (const auto& app : collect_installed_apps(sizes)) names.push_back(app.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Acme Chat (User)", "Acme Editor", "Calculator",
                                             "Cats & Dogs", "Clip Studio", "Trail Maps",
                                             "Vendor Notes", "Vendor Paint"}));
}

// One uninstall entry per case, with a size so that no folder is walked.
class OneEntry : public ::testing::Test {
 protected:
  InstalledApp collect_one(const std::vector<std::pair<std::string, RegistryValue>>& values) {
    const auto key = RegistryKey::create(
        RegistryHive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\E");
    EXPECT_TRUE(key.has_value());
    EXPECT_TRUE(key->delete_tree("").has_value());
    for (const auto& [name, value] : values) EXPECT_TRUE(key->set_value(name, value).has_value());
    FolderSizeCache sizes;
    const auto apps = collect_installed_apps(sizes);
    EXPECT_EQ(apps.size(), 1u);
    return apps.empty() ? InstalledApp{} : apps.front();
  }

  testing::TempDir temp_;
  testing::IsolatedFolders folders_{temp_.path()};
};

TEST_F(OneEntry, DerivesTheInstallFolderFromTheUninstallerThenTheIcon) {
  const struct {
    std::string uninstall, icon, folder;
  } cases[] = {
      {"\"C:\\Program Files\\App\\uninst.exe\" /S", "", "C:\\Program Files\\App"},
      {"C:\\App\\uninst.exe /S", "C:\\Other\\x.exe", "C:\\App"},
      {"MsiExec.exe /X{12}", "C:\\App\\app.exe,0", "C:\\App"},
      {"msiexec /x{12}", "\"C:\\App\\app.exe\",-101", "C:\\App"},
      {"", "C:\\App\\icons,set.ico", "C:\\App"},
      {"\"C:\\Never\\closed.exe /S", "\"\"C:\\App\\app.exe\"\"", "C:\\App"},
      {"uninst.exe", "app.ico", ""},  // bare names have no folder
      {"", "  ", ""},
      {"\"\" /S", "C:\\App\\app.exe, 2 ", "C:\\App"},
      {"/opt/app/bin/uninstall --all", "", "/opt/app/bin"},
  };
  for (const auto& c : cases) {
    const auto app = collect_one({{"DisplayName", RegistryValue::of_string("App")},
                                  {"EstimatedSize", RegistryValue::of_dword(1)},
                                  {"UninstallString", RegistryValue::of_string(c.uninstall)},
                                  {"DisplayIcon", RegistryValue::of_string(c.icon)}});
    EXPECT_EQ(app.install_location, c.folder) << c.uninstall << " | " << c.icon;
  }
  // A given InstallLocation is kept as read, even when the uninstaller names another folder.
  const auto app = collect_one({{"DisplayName", RegistryValue::of_string("App")},
                                {"EstimatedSize", RegistryValue::of_dword(1)},
                                {"InstallLocation", RegistryValue::of_string("D:\\Kept\\")},
                                {"UninstallString", RegistryValue::of_string("C:\\App\\u.exe")}});
  EXPECT_EQ(app.install_location, "D:\\Kept\\");
}

TEST_F(OneEntry, SizeComesFromEstimatedSizeOnlyWhenItIsAUsableNumber) {
  const auto folder = temp_.path() / "app";
  make_sized_file(folder / "a.bin", 3 * 1024 + 100);
  const auto location = RegistryValue::of_string(folder.string());
  const struct {
    std::optional<RegistryValue> estimated;
    std::uint64_t size_kb;
  } cases[] = {
      {RegistryValue::of_dword(51200), 51200}, {RegistryValue::of_dword_big_endian(77), 77},
      {RegistryValue::of_dword(0), 3},         {std::nullopt, 3},
      {RegistryValue::of_string("51200"), 3},  {RegistryValue::of_qword(51200), 3},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, RegistryValue>> values{
        {"DisplayName", RegistryValue::of_string("App")}, {"InstallLocation", location}};
    if (c.estimated) values.emplace_back("EstimatedSize", *c.estimated);
    EXPECT_EQ(collect_one(values).size_kb, c.size_kb);
  }
}

TEST(ParentDirString, FollowsWindowsAndPosixPathRules) {
  const struct {
    std::string path, parent;
  } cases[] = {
      {"C:\\Program Files\\App\\uninst.exe", "C:\\Program Files\\App"},
      {"C:\\uninst.exe", "C:\\"},
      {"C:\\App\\", "C:\\App"},
      {"C:\\App\\\\x.exe", "C:\\App"},
      {"C:/App/x.exe", "C:/App"},
      {"\\\\server\\share\\x.exe", "\\\\server\\share"},
      {"/opt/app/x", "/opt/app"},
      {"/x", "/"},
      {"uninst.exe", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parent_dir_string(c.path), c.parent) << c.path;
}

}  // namespace
}  // namespace tovra::apps
