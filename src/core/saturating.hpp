#pragma once
// Arithmetic that clamps at the type's bounds instead of wrapping.
#include <cstdint>
#include <limits>

namespace tovra::core {

constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
  return out;
}

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
  return out;
}

constexpr std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  std::uint32_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::numeric_limits<std::uint32_t>::max();
  return out;
}

constexpr std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out))
    return b < 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  return out;
}

}  // namespace tovra::core
