#pragma once
// Reported figures: rounded to a number of decimals, halves away from zero, from unrounded inputs.
#include <cmath>
#include <cstdint>

namespace tovra::metrics {

// round(x × 10) ÷ 10 in double precision.
inline double one_decimal(double x) {
  return std::round(x * 10.0) / 10.0;
}

// The same in single precision, for figures the system-information service gives as 32-bit values.
inline float one_decimal(float x) {
  return std::round(x * 10.0f) / 10.0f;
}

// 2^30 bytes.
inline double bytes_to_gb(double bytes) {
  return bytes / 1073741824.0;
}

// (total - available) / total × 100, unrounded; 0 when the total is 0 (or less is available).
inline double used_percent(std::uint64_t total, std::uint64_t available) {
  if (total == 0 || available >= total) return 0.0;
  return static_cast<double>(total - available) / static_cast<double>(total) * 100.0;
}

}  // namespace tovra::metrics
