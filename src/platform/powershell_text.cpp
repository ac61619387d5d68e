/*
 * Prepares text for PowerShell in independent steps: quoting a value, encoding a whole script, and
 * adding the UTF-8 output line. A value must be quoted before it joins a script, and the output
 * line must be added before encoding. Quoting and encoding both repair invalid UTF-8 first, so
 * next_code_point walks valid text.
 */
#include "platform/powershell_text.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "core/text.hpp"

namespace tovra::platform {
namespace {

bool is_single_quote(char32_t cp) {
  return cp == U'\'' || (cp >= 0x2018 && cp <= 0x201B);
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (n > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
    if (n > 2) group |= bytes[i + 2];
    // n input bytes fill n + 1 digits and "=" pads the rest: the single byte 0x4D gives digits 19
    // and 16, so "TQ==".
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

}  // namespace

std::string powershell_quote_body(std::string_view text) {
  const auto valid = text::decode_utf8_lossy(text);
  std::string out;
  out.reserve(valid.size() + 8);
  for (std::size_t pos = 0; pos < valid.size();) {
    const std::size_t at = pos;
    const char32_t cp = text::next_code_point(valid, pos);
    const auto character = std::string_view(valid).substr(at, pos - at);
    out += character;
    // The same character is repeated, not replaced by an apostrophe: "it's" becomes "it''s", and
    // U+2019 becomes two U+2019.
    if (is_single_quote(cp)) out += character;
  }
  return out;
}

std::string powershell_encoded_command(std::string_view script) {
  const auto valid = text::decode_utf8_lossy(script);
  std::vector<std::uint8_t> units;
  // Enough for any text: one UTF-8 byte gives at most two bytes here, and a four-byte character
  // gives four.
  units.reserve(valid.size() * 2);
  const auto push = [&](std::uint32_t unit) {
    // Low byte first, as UTF-16LE requires.
    units.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    units.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  for (std::size_t pos = 0; pos < valid.size();) {
    const std::uint32_t cp = text::next_code_point(valid, pos);
    if (cp < 0x10000) {
      push(cp);
    } else {
      // A surrogate pair: U+1F600 leaves 0xF600, whose upper bits give 0xD83D and lower ten bits
      // 0xDE00.
      push(0xD800 + ((cp - 0x10000) >> 10));
      push(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return base64(units);
}

std::string powershell_utf8_script(std::string_view script) {
  static constexpr std::string_view kUtf8Output =
      "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding($false)\n";
  std::string out(kUtf8Output);
  out += script;
  return out;
}

}  // namespace tovra::platform
