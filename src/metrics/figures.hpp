#pragma once
// Space and use figures shared by the metrics: GB of 2^30 bytes and the used share of a total.
#include <cstdint>

namespace tovra::metrics {

inline double bytes_to_gb(double bytes) {
  return bytes / 1073741824.0;
}

// (total - unused) / total × 100, unrounded; 0 when the total is 0 (or more is unused). Unused is
// a disk's free space (reserved blocks included) and memory's available part.
inline double used_percent(std::uint64_t total, std::uint64_t unused) {
  if (total == 0 || unused >= total) return 0.0;
  return static_cast<double>(total - unused) / static_cast<double>(total) * 100.0;
}

}  // namespace tovra::metrics
