#include "core/environment.hpp"

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace tovra::core {
namespace {

constexpr const char* kName = "TOVRA_ENVIRONMENT_TEST";

TEST(Environment, KeepsNonAsciiAndEmptyValues) {
  testing::ScopedEnv restore;
  restore.unset(kName);
  for (const std::string value : {"Jos\u00e9 \u2603 \U0001F4A1", "", "a=b;c"}) {
    ASSERT_TRUE(set_environment_variable(kName, value));
    EXPECT_EQ(environment_variable(kName), value);
  }
  ASSERT_TRUE(unset_environment_variable(kName));
  EXPECT_EQ(environment_variable(kName), std::nullopt);
  EXPECT_TRUE(unset_environment_variable(kName));  // already gone
}

TEST(Environment, RefusesNamesTheSystemCannotHold) {
  for (const std::string_view name :
       {std::string_view(""), std::string_view("A=B"), std::string_view("A\0B", 3)}) {
    EXPECT_FALSE(set_environment_variable(name, "x")) << name;
    EXPECT_EQ(environment_variable(name), std::nullopt) << name;
  }
  EXPECT_FALSE(set_environment_variable(kName, std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace tovra::core
