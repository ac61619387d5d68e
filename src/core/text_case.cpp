#include "core/text_case.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace tovra::text {
namespace {

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII maps only within ASCII in the root locale, so the common case skips ICU's conversions.
template <char From, char To>
std::string map_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= From && c <= From + 25) c = static_cast<char>(c - From + To);
  return out;
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  if (is_ascii(utf8)) return map_ascii<'A', 'a'>(utf8);
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string to_upper(std::string_view utf8) {
  if (is_ascii(utf8)) return map_ascii<'a', 'A'>(utf8);
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool is_letter_or_digit(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

}  // namespace tovra::text
