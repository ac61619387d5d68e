#pragma once
// Reported figures: round(x × 10^d) ÷ 10^d with halves away from zero, from unrounded inputs.
#include <cmath>

namespace tovra::metrics {

inline double round_to(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// The same in single precision, for figures the system-information service gives as 32-bit values.
inline float round_to_single(float value, int decimals) {
  const float scale = std::pow(10.0f, static_cast<float>(decimals));
  return std::round(value * scale) / scale;
}

}  // namespace tovra::metrics
