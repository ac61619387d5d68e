// run_agent_scan as the agent page calls it, over a temporary home with a few large old files
// and one large item in the recycle bin.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "agent/agent_scan_result.hpp"
#include "platform/recycle_bin.hpp"
#include "record/agent_state_store.hpp"
#include "shell/invoke.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;

// Gives each test its own temporary home. Members are built in declaration order and destroyed in
// reverse, so `dir` must stay above `folders`, which takes its path and has to be torn down before
// the directory goes.
class AgentScanCommand : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};

  // A sparse file of `mib` MiB last changed `days` ago.
  fs::path make(const fs::path& path, std::uint64_t mib, int days) {
    // The order of these steps matters. The stream creates an empty file because resize_file needs
    // an existing one, and the time is set last because creating or resizing a file would move it
    // back to now.
    fs::create_directories(path.parent_path());
    std::ofstream(path).flush();
    // Shifting by 20 turns MiB into bytes, so 40 becomes 41,943,040.
    fs::resize_file(path, mib << 20);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
    return path;
  }
};

TEST_F(AgentScanCommand, AnswersTheLargeOldFilesLargestFirstAndCachesTheIntensity) {
  if (testing::running_under_wine())
    GTEST_SKIP() << "wine moves a binned file to the freedesktop trash, not to the bin this scan "
                    "reads";
  make(folders.home() / "Downloads" / "installer.iso", 40, 200);
  make(folders.home() / "Documents" / "archive" / "backup.zip", 300, 120);
  make(folders.home() / "Desktop" / "recent.mov", 500, 10);  // too new
  make(folders.home() / "Desktop" / "small.txt", 1, 400);    // too small
  // One day old, far newer than the rejected recent.mov, yet expected in the answer: the age rule
  // that drops files in the home does not apply to items in the bin.
  const auto binned = make(folders.home() / "binned.vhd", 64, 1);
  ASSERT_TRUE(platform::move_to_recycle_bin(binned));

  const auto outcome =
      testing::call_command("run_agent_scan", R"({"gridIntensityGCo2PerKwh":400})");
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->ok) << outcome->text;
  const auto value = json::parse(outcome->text);
  ASSERT_TRUE(value);
  const auto result = agent::deserialize_agent_scan_result(*value);
  ASSERT_TRUE(result) << result.error();
  // ElementsAre checks order and rules out extra entries. Largest first holds among the files on
  // disk (300, then 40 MiB), while the 64 MiB binned item follows them although it is larger than
  // installer.iso.
  EXPECT_THAT(result->files, ElementsAre(Field(&agent::AgentFileCandidate::name, "backup.zip"),
                                         Field(&agent::AgentFileCandidate::name, "installer.iso"),
                                         Field(&agent::AgentFileCandidate::name, "binned.vhd")));
  EXPECT_EQ(result->files[0].reason, "Large file not modified in 120 days");
  EXPECT_EQ(result->files[2].reason, "In Recycle Bin");
  // The binned item counts towards the total: 300 + 40 + 64 = 404 MiB, or 423,624,704 bytes.
  EXPECT_EQ(result->total_size_bytes, (300ull + 40 + 64) << 20);
  EXPECT_THAT(result->scanned_at, HasSubstr("+00:00"));
  EXPECT_THAT(outcome->text, HasSubstr(R"("system":{"cpu_temp_c":)"));

  // A second command reads the intensity back, which shows that the scan stored its argument where
  // the agent state finds it. The integer 400 that was sent returns as the float 400.0.
  const auto state = testing::call_command("get_agent_state");
  ASSERT_TRUE(state && state->ok);
  EXPECT_THAT(state->text, HasSubstr(R"("user_grid_intensity_g_per_kwh":400.0)"));
}

TEST_F(AgentScanCommand, RefusesAMissingIntensity) {
  const auto outcome = testing::call_command("run_agent_scan", "{}");
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->ok);
  EXPECT_THAT(outcome->text, HasSubstr("gridIntensityGCo2PerKwh"));
}

}  // namespace
}  // namespace tovra::shell
