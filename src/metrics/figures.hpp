#pragma once
// Space and use figures shared by the metrics: GB of 2^30 bytes and the used share of a total.
#include <cstdint>

namespace tovra::metrics {

inline double bytes_to_gb(double bytes) {
  return bytes / 1073741824.0;
}

// (total - available) / total × 100, unrounded; 0 when the total is 0 (or less is available).
inline double used_percent(std::uint64_t total, std::uint64_t available) {
  if (total == 0 || available >= total) return 0.0;
  return static_cast<double>(total - available) / static_cast<double>(total) * 100.0;
}

}  // namespace tovra::metrics
