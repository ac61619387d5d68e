#include "shell/startup_args.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovra::shell {
namespace {

struct ArgsCase {
  std::string name;
  std::vector<const char*> argv;
  bool hidden;
};

void PrintTo(const ArgsCase& c, std::ostream* os) {
  *os << c.name;
}

class StartHidden : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(StartHidden, MatchesOnlyTheWholeSwitch) {
  const auto& c = GetParam();
  EXPECT_EQ(parse_start_hidden(static_cast<int>(c.argv.size()), c.argv.data()), c.hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartHidden,
    ::testing::Values(ArgsCase{"no_arguments", {"tovra"}, false},
                      ArgsCase{"only_switch", {"tovra", "--hidden"}, true},
                      ArgsCase{"after_other_arguments", {"tovra", "-v", "x", "--hidden"}, true},
                      ArgsCase{"twice", {"tovra", "--hidden", "--hidden"}, true},
                      ArgsCase{"program_path_itself", {"--hidden"}, true},
                      ArgsCase{"capitals", {"tovra", "--HIDDEN"}, false},
                      ArgsCase{"trailing_blank", {"tovra", "--hidden "}, false},
                      ArgsCase{"leading_blank", {"tovra", " --hidden"}, false},
                      ArgsCase{"with_value", {"tovra", "--hidden=1"}, false},
                      ArgsCase{"single_dash", {"tovra", "-hidden"}, false},
                      ArgsCase{"prefix_only", {"tovra", "--hid"}, false},
                      ArgsCase{"invalid_utf8_then_switch", {"tovra", "\xff\xfe", "--hidden"}, true},
                      ArgsCase{"null_entry_skipped", {"tovra", nullptr, "--hidden"}, true}),
    [](const auto& info) { return info.param.name; });

TEST(StartHiddenArgv, EmptyOrMissingArgvIsNotHidden) {
  EXPECT_FALSE(parse_start_hidden(0, nullptr));
  const char* argv[] = {"--hidden"};
  EXPECT_FALSE(parse_start_hidden(0, argv));  // argc bounds the walk
}

}  // namespace
}  // namespace tovra::shell
