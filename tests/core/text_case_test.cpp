#include "core/text_case.hpp"

#include <gtest/gtest.h>

namespace tovra::text {
namespace {

TEST(TextCase, MapsWithFullUnicodeRules) {
  const struct {
    std::string in, lower, upper;
  } cases[] = {
      {"MiXeD 123", "mixed 123", "MIXED 123"},
      {"stra\xC3\x9F"
       "e",
       "stra\xC3\x9F"
       "e",
       "STRASSE"},                                                      // sharp s grows to "SS"
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},  // É t é
      {"\xC4\xB0", "i\xCC\x87", "\xC4\xB0"},                            // capital I with dot above
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\xA3"},     // final sigma
      {"", "", ""},
      {"bad\xFF", "bad\xEF\xBF\xBD", "BAD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_lower(c.in), c.lower) << c.in;
    EXPECT_EQ(to_upper(c.in), c.upper) << c.in;
  }
}

TEST(TextCase, TellsLettersAndDigitsFromTheRest) {
  for (char32_t cp : {U'a', U'Z', U'7', U'\u00E9', U'\u0661', U'\u4E2D'})
    EXPECT_TRUE(is_letter_or_digit(cp)) << static_cast<unsigned>(cp);
  for (char32_t cp : {U' ', U'-', U'_', U'(', U'\u00A0', U'\u2014'})
    EXPECT_FALSE(is_letter_or_digit(cp)) << static_cast<unsigned>(cp);
}

}  // namespace
}  // namespace tovra::text
