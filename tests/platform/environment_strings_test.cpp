#include "platform/environment_strings.hpp"

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

TEST(ExpandEnvironmentStrings, ReplacesSetVariablesAndKeepsTheRest) {
  testing::ScopedEnv env;
  env.set("TOVRA_TEST_ROOT", "/opt/root").set("TOVRA_TEST_EMPTY", "").unset("TOVRA_TEST_UNSET");
  const struct {
    std::string text, expanded;
  } cases[] = {
      {"%TOVRA_TEST_ROOT%\\App", "/opt/root\\App"},
      {"a%TOVRA_TEST_ROOT%b%TOVRA_TEST_ROOT%c", "a/opt/rootb/opt/rootc"},
      {"%TOVRA_TEST_EMPTY%x", "x"},
      {"%TOVRA_TEST_UNSET%\\App", "%TOVRA_TEST_UNSET%\\App"},
      {"%TOVRA_TEST_UNSET%%TOVRA_TEST_ROOT%", "%TOVRA_TEST_UNSET%/opt/root"},
      {"100% sure", "100% sure"},
      {"%%", "%%"},
      {"%TOVRA_TEST_ROOT", "%TOVRA_TEST_ROOT"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_environment_strings(c.text), c.expanded) << c.text;
}

}  // namespace
}  // namespace tovra::platform
