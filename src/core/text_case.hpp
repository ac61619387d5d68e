#pragma once
// Unicode case mapping and character classes, language-neutral. The mappings are the full ones,
// so a character may turn into several ("ß" upper-cases to "SS") and lengths may change.
#include <string>
#include <string_view>

namespace tovra::text {

// Invalid UTF-8 in the input comes out as U+FFFD.
std::string to_lower(std::string_view utf8);
std::string to_upper(std::string_view utf8);

// Unicode letters (Alphabetic) and numbers (general category N).
bool is_letter_or_digit(char32_t cp);

}  // namespace tovra::text
