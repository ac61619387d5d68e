// The whole program started as the autostart entry starts it, against temporary folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/child_process.hpp"
#include "platform/registry.hpp"
#include "shell/setup.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

TEST(Startup, HiddenStartStaysUpAndWritesTheAutostartEntry) {
  testing::TempDir dir;
  testing::IsolatedFolders folders(dir.path());
  const auto limit = platform::child_time_limit();
  platform::set_child_time_limit(std::chrono::seconds(3));
  const std::string args[] = {"--hidden"};
  const std::filesystem::path program = TOVRA_BINARY_DIR "/tovra";
  const auto run = platform::run_child(program, args, {.capture_stderr = true});
  platform::set_child_time_limit(limit);

  EXPECT_TRUE(run.timed_out) << "the program ended on its own: " << run.stderr_bytes;
  auto key = platform::RegistryKey::open(platform::RegistryHive::CurrentUser, kRunKey);
  ASSERT_TRUE(key);
  auto value = key->get_value(kAutostartValue);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->text(), "\"" + std::filesystem::canonical(program).string() + "\" --hidden");
}

}  // namespace
}  // namespace tovra::shell
