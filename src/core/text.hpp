#pragma once
// Text helpers shared by every module: UTF-8 decoding, Unicode trimming.
#include <optional>
#include <string>
#include <string_view>

namespace tovra::text {

// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// True for every code point that Unicode marks White_Space.
bool is_unicode_whitespace(char32_t cp);

// Removes Unicode white space from both ends of valid UTF-8 text; inner text stays.
std::string_view trim_unicode_whitespace(std::string_view utf8);

// Reads one code point at `pos` of valid UTF-8 and advances `pos`.
char32_t next_code_point(std::string_view utf8, std::size_t& pos);

// Reads a 32-bit float written in plain decimal notation: an optional sign, digits with an optional
// point, an optional exponent, and nothing else (no blanks, "inf", "nan", hex or decimal comma).
// Independent of the locale; a value beyond the range of the type is none.
std::optional<float> parse_decimal_float(std::string_view text);

}  // namespace tovra::text
