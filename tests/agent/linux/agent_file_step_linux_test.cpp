// The agent's file step never walks the kernel's pseudo file systems.
#include <gtest/gtest.h>

#include "agent/scan/agent_file_step.hpp"
#include "platform/file_system_kind.hpp"
#include "support/temp_env.hpp"

namespace tovra::agent {
namespace {

TEST(FileStepLinux, OffersNothingFromProcOrSys) {
  ASSERT_TRUE(platform::is_pseudo_file_system("/sys"));
  ASSERT_TRUE(platform::is_pseudo_file_system("/proc"));
  testing::TempDir dir;
  EXPECT_FALSE(platform::is_pseudo_file_system(dir.path()));

  // No threshold at all: every regular file walked would be a finding.
  record::FileFilter filter{{"/sys", "/proc/self", "/sys/kernel"}, 0, 0};
  FileWalkOptions options;
  options.per_folder_cap = 2000;
  EXPECT_TRUE(scan_file_candidates(filter, 0, options).empty());
}

}  // namespace
}  // namespace tovra::agent
