// The program's own data as cleaning sees it: which folders they are, which path texts lie in
// them, and which removals would reach them.
#include "files/own_data.hpp"

#include <gtest/gtest.h>

#include "platform/own_folders.hpp"
#include "record/agent_state_store.hpp"
#include "support/file_helpers.hpp"
#include "support/temp_env.hpp"

namespace tovra::files {
namespace {

namespace fs = std::filesystem;

TEST(OwnDataFolders, AreTheRecordsBackupsRegistryWebViewAndServiceFolders) {
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  testing::ScopedEnv env;
  // Cleared first, so that a value set on the machine running the tests cannot replace the default
  // service folder.
  env.unset("TOVRA_SERVICE_DATA_DIR");
  const auto& roaming = folders.config_home();
  const auto& local = folders.data_home();
  EXPECT_EQ(
      platform::own_data_folders(),
      (std::vector<fs::path>{roaming / "Tovra", roaming / "tovra_data", local / "Tovra",
                             local / "com.tovra.carbolux", local / "tovra" / "account-service"}));
  // The agent record is written inside them.
  EXPECT_TRUE(OwnData().holds(record::agent_state_path().string()));

  env.set("TOVRA_SERVICE_DATA_DIR", (dir.path() / "service").string());
  // The variable replaces the default service folder, which stays last in the list. The folders
  // are worked out again on each call, so the change shows at once.
  EXPECT_EQ(platform::own_data_folders().back(), dir.path() / "service");
}

// holds compares text alone, so these folders need not exist and Windows paths can be checked on
// any system.
TEST(OwnDataText, WholeFolderNamesEitherSeparatorAnyCase) {
  const OwnData own(
      {fs::path("/h/.config/Tovra"), fs::path("C:\\Users\\u\\AppData\\Roaming\\Tovra")});
  // A match must end at a separator or at the end of the path: "Tovra2" and "Tovra Backup" share
  // the beginning but are other folders, and "/h/.config" lies above, not inside.
  const struct {
    std::string path;
    bool held;
  } cases[] = {
      {"/h/.config/Tovra", true},
      {"/h/.config/Tovra/", true},
      {"/h/.config/Tovra/agent_state.json", true},
      {"/h/.config/TOVRA/agent_state.json.lock", true},
      {"/h/.config/Tovra2/a", false},
      {"/h/.config/Tov", false},
      {"/h/.config", false},
      {"C:\\Users\\u\\AppData\\Roaming\\Tovra\\agent_state.json", true},
      {"c:/users/U/appdata/roaming/tovra/x", true},
      {"C:\\Users\\u\\AppData\\Roaming\\Tovra Backup\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(own.holds(c.path), c.held) << c.path;

  std::vector<FileInfo> files;
  for (const auto& c : cases) files.push_back({c.path, "n", 1, "Unknown", std::nullopt, {}});
  // leave_out drops the six held paths and keeps the other four in their order.
  own.leave_out(files);
  std::vector<std::string> kept;
  for (const auto& f : files) kept.push_back(f.path);
  EXPECT_EQ(kept, (std::vector<std::string>{"/h/.config/Tovra2/a", "/h/.config/Tov", "/h/.config",
                                            "C:\\Users\\u\\AppData\\Roaming\\Tovra Backup\\x"}));
}

// Two links give the tree more spellings: config-link names the config folder, and root-link names
// the temporary folder that contains it, so a path through root-link can lead back to itself.
class OwnDataOnDisk : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path config = dir.path() / "config";
  fs::path own = config / "Tovra";
  // Without symbolic links the tests would prove nothing, so the skip here keeps their bodies from
  // running.
  void SetUp() override {
    testing::write_file(own / "agent_state.json", "{}");
    testing::write_file(config / "app.conf", "x");
    if (!testing::make_symlink(config, dir.path() / "config-link"))
      GTEST_SKIP() << testing::kNoSymlinks;
    if (!testing::make_symlink(dir.path(), dir.path() / "root-link"))
      GTEST_SKIP() << testing::kNoSymlinks;
  }
};

// Unlike holds, this asks what a removal would destroy. Links in the folders leading to the last
// name are followed, but the last name is not: config-link alone is harmless,
// config-link/Tovra/agent_state.json is not.
TEST_F(OwnDataOnDisk, RemovalReachesThemInsideAsTheFolderOrAsAFolderAboveThem) {
  const OwnData data({own});
  const fs::path root = dir.path();
  const struct {
    fs::path path;
    bool reached;
  } cases[] = {
      {own / "agent_state.json", true},
      {own, true},
      {own.string() + "/", true},
      {config, true},  // removing the folder above takes them along
      {root, true},
      {fs::path("/"), true},
      {root / "config-link" / "Tovra" / "agent_state.json", true},
      {root / "config-link", false},  // a link goes alone, what it names stays
      {root / "config-link" / ".." / "config" / "Tovra", true},
      {root / "root-link" / "config" / "Tovra" / "agent_state.json", true},
      {root / "elsewhere" / ".." / "config" / "Tovra" / "x", true},
      {config / "app.conf", false},
      {config / "Tovra-old" / "x", false},
  };
  // Some paths, such as those through "elsewhere", do not exist on disk and must still get an
  // answer.
  for (const auto& c : cases) EXPECT_EQ(data.reached_by_removal(c.path), c.reached) << c.path;
}

TEST_F(OwnDataOnDisk, AWalkThroughALinkMeetsThemUnderThatSpelling) {
  // A temporary folder named by a link to a folder that holds the program's data.
  const std::string walked = (dir.path() / "root-link").string();
  const std::string spelled = walked + "/config/Tovra/agent_state.json";
  EXPECT_FALSE(OwnData({own}).holds(spelled));
  // Adds the spellings under which the given roots lead to the own folders, so a walk can go on
  // comparing text. A root that leads to none, such as "/nowhere", does no harm, and the original
  // spelling stays held.
  const OwnData through = OwnData({own}).reached_through({walked, "/nowhere"});
  EXPECT_TRUE(through.holds(spelled));
  EXPECT_TRUE(through.holds(own.string() + "/agent_state.json"));
  EXPECT_FALSE(through.holds(walked + "/config/app.conf"));
}

}  // namespace
}  // namespace tovra::files
