#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::optional<std::string>>;

const char* const kVariables[] = {"HOME",
                                  "XDG_CONFIG_HOME",
                                  "XDG_DATA_HOME",
                                  "TMPDIR",
                                  "XDG_DESKTOP_DIR",
                                  "XDG_DOCUMENTS_DIR",
                                  "XDG_DOWNLOAD_DIR",
                                  "XDG_MUSIC_DIR",
                                  "XDG_PICTURES_DIR",
                                  "XDG_VIDEOS_DIR"};

struct FolderCase {
  std::string name;
  Env env;  // every variable not named here is unset
  std::function<std::optional<fs::path>()> folder;
  std::optional<fs::path> expected;
};

void PrintTo(const FolderCase& c, std::ostream* os) {
  *os << c.name;
}

class KnownFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(KnownFolders, FollowTheEnvironment) {
  const auto& c = GetParam();
  testing::ScopedEnv env;
  for (const char* name : kVariables) env.unset(name);
  for (const auto& [name, value] : c.env) {
    if (value) env.set(name, *value);
  }
  EXPECT_EQ(c.folder(), c.expected);
}

const Env kHome{{"HOME", "/h/user"}};

Env with_home(Env extra) {
  extra.insert(kHome.begin(), kHome.end());
  return extra;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnownFolders,
    ::testing::Values(
        FolderCase{"profile_is_home", kHome, profile_folder, fs::path("/h/user")},
        FolderCase{"roaming_from_xdg_config_home", with_home({{"XDG_CONFIG_HOME", "/c/cfg"}}),
                   roaming_app_data_folder, fs::path("/c/cfg")},
        FolderCase{"roaming_defaults_under_home", kHome, roaming_app_data_folder,
                   fs::path("/h/user/.config")},
        FolderCase{"relative_xdg_value_ignored", with_home({{"XDG_CONFIG_HOME", "rel/cfg"}}),
                   roaming_app_data_folder, fs::path("/h/user/.config")},
        FolderCase{"empty_xdg_value_ignored", with_home({{"XDG_DATA_HOME", ""}}),
                   local_app_data_folder, fs::path("/h/user/.local/share")},
        FolderCase{"local_from_xdg_data_home", with_home({{"XDG_DATA_HOME", "/d/data"}}),
                   local_app_data_folder, fs::path("/d/data")},
        FolderCase{"downloads_from_xdg_user_dir", with_home({{"XDG_DOWNLOAD_DIR", "/x/Dl"}}),
                   [] { return user_folder(UserFolder::Downloads); }, fs::path("/x/Dl")},
        FolderCase{"downloads_under_home", kHome, [] { return user_folder(UserFolder::Downloads); },
                   fs::path("/h/user/Downloads")},
        FolderCase{"desktop_under_home", kHome, [] { return user_folder(UserFolder::Desktop); },
                   fs::path("/h/user/Desktop")},
        FolderCase{"documents_from_xdg_user_dir", with_home({{"XDG_DOCUMENTS_DIR", "/x/Docs"}}),
                   [] { return user_folder(UserFolder::Documents); }, fs::path("/x/Docs")},
        FolderCase{"temp_from_tmpdir", with_home({{"TMPDIR", "/t/tmp"}}), temp_folder,
                   fs::path("/t/tmp")},
        FolderCase{"temp_defaults_to_tmp", kHome, temp_folder, fs::path("/tmp")}),
    [](const auto& info) { return info.param.name; });

// Desktops keep the user folders, localised, in user-dirs.dirs; the environment still wins.
TEST(KnownFoldersFromUserDirsFile, ReadAsTheFreedesktopConventionSays) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  for (const char* name : kVariables) env.unset(name);
  const fs::path home = dir.path() / "home";
  env.set("HOME", home.string()).set("XDG_CONFIG_HOME", (dir.path() / "cfg").string());
  testing::write_file(dir.path() / "cfg" / "user-dirs.dirs",
                      "# This file is written by xdg-user-dirs-update\n"
                      "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                      "XDG_DOWNLOAD_DIR=\"$HOME/T\u00e9l\u00e9chargements\"\n"
                      "  XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"
                      "XDG_MUSIC_DIR=\"$HOME/\"\n"
                      "XDG_VIDEOS_DIR=\"$HOME/Vid\\\"eos\"\n"
                      "XDG_PICTURES_DIR=relative/Images\n"
                      "XDG_TEMPLATES_DIR=\"$HOME/Mod\u00e8les\"\n");
  EXPECT_EQ(user_folder(UserFolder::Desktop), home / "Bureau");
  EXPECT_EQ(user_folder(UserFolder::Downloads), home / "T\u00e9l\u00e9chargements");
  EXPECT_EQ(user_folder(UserFolder::Documents), fs::path("/srv/docs"));
  // Naming the home itself disables a folder; a value the convention does not allow is ignored.
  EXPECT_EQ(user_folder(UserFolder::Music), std::nullopt);
  EXPECT_EQ(user_folder(UserFolder::Videos), home / "Vid\"eos");
  EXPECT_EQ(user_folder(UserFolder::Pictures), home / "Pictures");

  env.set("XDG_DOWNLOAD_DIR", "/x/Dl");
  EXPECT_EQ(user_folder(UserFolder::Downloads), fs::path("/x/Dl"));
}

// Without HOME the profile comes from the user database, and the folders below it follow.
TEST(KnownFoldersWithoutHome, DeriveFromTheProfileTheSystemReports) {
  testing::ScopedEnv env;
  for (const char* name : kVariables) env.unset(name);
  const auto profile = profile_folder();
  if (!profile) {
    EXPECT_EQ(roaming_app_data_folder(), std::nullopt);
    EXPECT_EQ(user_folder(UserFolder::Documents), std::nullopt);
    return;
  }
  EXPECT_TRUE(profile->is_absolute());
  EXPECT_EQ(roaming_app_data_folder(), *profile / ".config");
  EXPECT_EQ(user_folder(UserFolder::Documents), *profile / "Documents");
}

}  // namespace
}  // namespace tovra::platform
