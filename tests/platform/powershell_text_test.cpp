#include "platform/powershell_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovra::platform {
namespace {

TEST(PowershellQuoteBody, DoublesEveryKindOfSingleQuote) {
  const struct {
    std::string text, body;
  } cases[] = {
      {"Spotify", "Spotify"},
      {"", ""},
      {"O'Brien", "O''Brien"},
      {"''", "''''"},
      // U+2018 .. U+201B, each doubled as itself.
      {"a\u2018b\u2019c\u201Ad\u201Be", "a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be"},
      // Double quotes, $ and backticks mean nothing inside single quotes.
      {"\"$(calc)`", "\"$(calc)`"},
      {"\u201C\u201D\u2032", "\u201C\u201D\u2032"},
      {"bad\xFF", "bad\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(powershell_quote_body(c.text), c.body) << c.text;
}

TEST(PowershellEncodedCommand, IsBase64OfUtf16LittleEndian) {
  const struct {
    std::string script, encoded;
  } cases[] = {
      {"", ""},           {"a", "YQA="},      {"dir", "ZABpAHIA"},
      {"ab", "YQBiAA=="}, {"\u00E9", "6QA="}, {"\U0001F600", "PdgA3g=="},  // a surrogate pair
      {"\xFF", "/f8="},  // invalid UTF-8 travels as U+FFFD
  };
  for (const auto& c : cases)
    EXPECT_EQ(powershell_encoded_command(c.script), c.encoded) << c.script;
}

}  // namespace
}  // namespace tovra::platform
