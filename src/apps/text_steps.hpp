#pragma once
// Small text steps the app rules share. Positions are byte offsets that always fall on
// character boundaries; white space means Unicode white space.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"

namespace tovra::apps::detail {

inline std::string_view trim(std::string_view s) {
  return text::trim_unicode_whitespace(s);
}

// Trims the end only.
inline std::string_view trim_end(std::string_view s) {
  const auto trimmed = text::trim_unicode_whitespace(s);
  return s.substr(0, static_cast<std::size_t>(trimmed.data() - s.data()) + trimmed.size());
}

inline bool is_blank(std::string_view s) {
  return trim(s).empty();
}

inline std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n) text::next_code_point(s, pos);
  return n;
}

// `s` without its first `n` characters (empty when it has fewer).
inline std::string_view drop_chars(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (; n > 0 && pos < s.size(); --n) text::next_code_point(s, pos);
  return s.substr(pos);
}

// Byte offset of the first white-space character, or npos.
inline std::size_t find_whitespace(std::string_view s, std::size_t from = 0) {
  for (std::size_t pos = from; pos < s.size();) {
    const std::size_t at = pos;
    if (text::is_unicode_whitespace(text::next_code_point(s, pos))) return at;
  }
  return std::string_view::npos;
}

// Byte offset of the last white-space character, or npos.
inline std::size_t find_last_whitespace(std::string_view s) {
  std::size_t found = std::string_view::npos;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t at = pos;
    if (text::is_unicode_whitespace(text::next_code_point(s, pos))) found = at;
  }
  return found;
}

// The pieces between runs of white space, empty pieces dropped.
inline std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t at = pos;
    if (text::is_unicode_whitespace(text::next_code_point(s, pos))) {
      if (at > start) pieces.push_back(s.substr(start, at - start));
      start = pos;
    }
  }
  if (start < s.size()) pieces.push_back(s.substr(start));
  return pieces;
}

inline std::string join(const std::vector<std::string_view>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += separator;
    out += pieces[i];
  }
  return out;
}

template <typename Table>
bool contains_any(std::string_view s, const Table& needles) {
  return std::any_of(std::begin(needles), std::end(needles),
                     [&](std::string_view n) { return s.find(n) != std::string_view::npos; });
}

template <typename Table>
bool starts_with_any(std::string_view s, const Table& prefixes) {
  return std::any_of(std::begin(prefixes), std::end(prefixes),
                     [&](std::string_view p) { return s.starts_with(p); });
}

template <typename Table>
bool equals_any(std::string_view s, const Table& words) {
  return std::any_of(std::begin(words), std::end(words),
                     [&](std::string_view w) { return s == w; });
}

inline bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// Non-empty and made of ASCII digits only.
inline bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_ascii_digit);
}

// "<digits>-bit" with at least `min_chars` characters in all (a "(64-bit)" label's inside).
inline bool is_bitness_label(std::string_view s, std::size_t min_chars) {
  if (s.size() < min_chars || !s.ends_with("-bit")) return false;
  const auto digits = s.substr(0, s.size() - 4);
  return std::all_of(digits.begin(), digits.end(), is_ascii_digit);
}

// Only digits and dots, with at least one digit (a version word such as "2.43.0").
inline bool is_version_word(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_digit(c) || c == '.'; }) &&
         std::any_of(s.begin(), s.end(), is_ascii_digit);
}

}  // namespace tovra::apps::detail
