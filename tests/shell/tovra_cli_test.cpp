// The headless harness takes its arguments as UTF-8 on every system.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/child_process.hpp"
#include "platform/this_process.hpp"

namespace tovra::shell {
namespace {

TEST(TovraCli, TakesNonAsciiArgumentsAsTheyWereGiven) {
  // The command-line program is built beside this one, with the same file-name ending.
  const std::filesystem::path self = platform::executable_path().value_or("");
  const std::filesystem::path cli = self.parent_path() / ("tovra-cli" + self.extension().string());
  // No such command: the call ends in the router's refusal, which names the command as received.
  const std::string args[] = {"invoke", "n\u00f6_such_\u2603", R"({"name":"Zo\u00eb \u65e5"})"};
  const auto run = platform::run_child(cli, args, {.capture_stderr = true});
  EXPECT_EQ(run.exit_code, 2) << run.stderr_bytes;
  EXPECT_EQ(run.stdout_bytes.substr(0, run.stdout_bytes.find_last_not_of("\r\n") + 1),
            "ERR \"command n\u00f6_such_\u2603 not found\"")
      << run.stderr_bytes;
}

}  // namespace
}  // namespace tovra::shell
