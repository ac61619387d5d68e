#include "core/text.hpp"

#include <gtest/gtest.h>

namespace tovra::text {
namespace {

TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9", "caf\xEF\xBF\xBD"},                            // Latin-1 e-acute
      {"\x80\x81", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // lone continuation bytes
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // truncated sequence
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80z"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out);
}

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"  \r\n a\nb \t\n", "a\nb"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},  // no-break space, ideographic space
      {" \n\t ", ""},
      {"", ""},
      {"x\xC2\xA0y", "x\xC2\xA0y"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.in), c.out);
}

}  // namespace
}  // namespace tovra::text
