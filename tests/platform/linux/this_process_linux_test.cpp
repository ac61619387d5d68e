#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "platform/this_process.hpp"

namespace tovra::platform {
namespace {

TEST(RunOnThreadWithStack, RunsAndWaitsOrSaysWhyItCouldNot) {
  bool ran = false;
  auto done = run_on_thread_with_stack(8u << 20, "test-thread", [&] { ran = true; });
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(ran);

  // A stack no system can give: nothing runs and the system's reason comes back.
  ran = false;
  auto refused = run_on_thread_with_stack(std::numeric_limits<std::size_t>::max() / 2,
                                          "test-thread", [&] { ran = true; });
  ASSERT_FALSE(refused);
  EXPECT_FALSE(ran);
  EXPECT_THAT(refused.error(), ::testing::HasSubstr("os error"));
}

}  // namespace
}  // namespace tovra::platform
