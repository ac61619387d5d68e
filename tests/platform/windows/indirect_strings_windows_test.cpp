#include <gtest/gtest.h>

#include "platform/indirect_strings.hpp"

namespace tovra::platform {
namespace {

TEST(IndirectStringsOnWindows, ResolvesThroughTheShellAndFailsToTheEmptyText) {
  // A text that names no resource is its own answer.
  EXPECT_EQ(load_shell_indirect_string("Caf\u00e9 Maker"), "Caf\u00e9 Maker");
  EXPECT_EQ(load_shell_indirect_string("@{No.Such.Package_1.0.0.0_x64__abc?ms-resource:AppName}"),
            "");
  EXPECT_EQ(load_shell_indirect_string(""), "");
}

}  // namespace
}  // namespace tovra::platform
