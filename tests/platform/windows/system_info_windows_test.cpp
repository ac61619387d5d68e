// The live Windows reader: figures that any machine, wine's included, must give.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>

#include "platform/known_folders.hpp"
#include "platform/system_info.hpp"
#include "platform/this_process.hpp"
#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

namespace fs = std::filesystem;

// Spins instead of sleeping, so this process really uses processor time during the span. The
// volatile counter keeps the work in the loop, and the steady clock keeps a change of the wall
// clock from stretching or cutting the span.
void keep_busy(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  volatile std::uint64_t sink = 0;
  while (std::chrono::steady_clock::now() < until) sink = sink + 1;
}

TEST(WindowsSystemInfo, ProcessorsMemoryAndThisProcess) {
  SystemInfo info;
  // Processor and process figures are read once before the busy span and once after it, so that
  // usage has an interval to cover. Memory is a plain level and needs one reading.
  info.refresh_cpu_all();
  info.refresh_memory();
  info.refresh_processes();
  keep_busy(std::chrono::milliseconds(300));
  info.refresh_cpu_usage();
  info.refresh_processes();

  ASSERT_FALSE(info.cpus().empty());
  EXPECT_EQ(info.cpus().front().name, "cpu0");
  EXPECT_FALSE(info.cpus().front().brand.empty());
  EXPECT_GT(info.global_cpu_usage(), 0.0f);
  EXPECT_GT(info.total_memory_bytes(), 0u);
  EXPECT_LE(info.available_memory_bytes(), info.total_memory_bytes());
  // A missing count becomes 0 and fails the comparison, instead of being read from an empty
  // optional.
  EXPECT_GE(info.physical_core_count().value_or(0), 1u);

  const auto self =
      std::find_if(info.processes().begin(), info.processes().end(),
                   [](const ProcessInfo& p) { return p.pid == current_process_id(); });
  // Stops the test here when this process is not listed, since the lines below dereference the
  // iterator.
  ASSERT_NE(self, info.processes().end());
  EXPECT_EQ(self->exe_path, executable_path());
  EXPECT_GT(self->memory_bytes, 0u);
  // A third of a second of one processor's time in a third of a second.
  EXPECT_GT(self->cpu_usage, 10.0f);
  EXPECT_EQ(self->status, "Run");
}

TEST(WindowsSystemInfo, DisksUptimeAndThermalZone) {
  const auto disks = list_disks();
  const auto system_drive = std::find_if(disks.begin(), disks.end(),
                                         [](const DiskInfo& d) { return d.mount_point == "C:\\"; });
  ASSERT_NE(system_drive, disks.end());
  EXPECT_GT(system_drive->total_bytes, 0u);
  // A disk quota can leave the caller less than the disk has free, so the two figures are ordered
  // and not expected to be equal.
  EXPECT_LE(system_drive->available_bytes, system_drive->free_bytes);
  EXPECT_LE(system_drive->free_bytes, system_drive->total_bytes);
  EXPECT_FALSE(system_drive->file_system.empty());
  // The tick count is in milliseconds and the division drops the remainder: 90,999 ms counts as 90
  // seconds.
  EXPECT_EQ(uptime_seconds(), ::GetTickCount64() / 1000);
  // At most one zone, and only under its one name.
  const auto zones = list_components();
  EXPECT_LE(zones.size(), 1u);
  // An empty list passes too, as a machine may report no zone.
  for (const auto& zone : zones) EXPECT_EQ(zone.label, "Computer");
}

TEST(WindowsKnownFolders, TheShellsFoldersOrTheRedirect) {
  const auto profile = profile_folder();
  ASSERT_TRUE(profile);
  EXPECT_TRUE(fs::is_directory(*profile)) << profile->string();
  for (const auto& folder : {local_app_data_folder(), roaming_app_data_folder()}) {
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_absolute());
  }
  const auto temp = temp_folder();
  ASSERT_TRUE(temp);
  EXPECT_TRUE(fs::is_directory(*temp));
  // The native path is wide on Windows, hence the wide literal. The folder must come without a
  // closing backslash.
  EXPECT_NE(temp->native().back(), L'\\');
  EXPECT_EQ(temp_file_rule(), TempFileRule::AnyFile);

  testing::TempDir dir;
  {
    // The redirect is bound to this block, and the directory it uses is declared outside so that
    // it outlives it.
    testing::IsolatedFolders isolated(dir.path());
    EXPECT_EQ(profile_folder(), isolated.home());
    EXPECT_EQ(local_app_data_folder(), isolated.data_home());
    EXPECT_EQ(roaming_app_data_folder(), isolated.config_home());
    EXPECT_EQ(temp_folder(), isolated.temp());
    EXPECT_EQ(user_folder(UserFolder::Downloads), isolated.home() / "Downloads");
  }
  // Compared with the value read before the redirect, which shows that the lookup follows the
  // environment back and keeps no redirected answer.
  EXPECT_EQ(profile_folder(), profile);
}

}  // namespace
}  // namespace tovra::platform
