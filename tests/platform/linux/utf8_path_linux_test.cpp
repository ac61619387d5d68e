#include <gtest/gtest.h>

#include "platform/utf8_path.hpp"

namespace tovra::platform {
namespace {

// Paths here are bytes: text that is not UTF-8 still names the same file, unchanged both ways.
TEST(Utf8Path, KeepsBytesThatAreNotUtf8) {
  const std::string text = "/tmp/caf\xe9/\xff\xfe.txt";
  EXPECT_EQ(path_from_utf8(text).native(), text);
  EXPECT_EQ(utf8_from_path(std::filesystem::path(text)), text);
}

}  // namespace
}  // namespace tovra::platform
