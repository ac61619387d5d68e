#pragma once
// Reported figures: round(x × 10^d) ÷ 10^d with halves away from zero, from unrounded inputs.
#include <cmath>

namespace tovra::metrics {

inline double round_to(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

}  // namespace tovra::metrics
