#pragma once
// The two fixed wattages that stand for this machine's processor: its power at full load and the
// power of its integrated graphics at full load, taken from the processor's brand text.
#include <array>
#include <cstdint>
#include <string_view>

namespace tovra::metrics {

struct CpuProfile {
  std::uint8_t cpu_tdp_watts = 0;
  std::uint8_t igpu_watts = 0;  // 0: the model has no integrated graphics
  bool operator==(const CpuProfile&) const = default;
};

struct CpuModelRow {
  std::string_view model;  // matched as a substring of the brand text
  CpuProfile profile;
};

// Known models; the first row whose text occurs in the brand wins, so the order matters.
extern const std::array<CpuModelRow, 54> cpu_model_table;

// The profile of a brand text, byte-wise and case-sensitive; any text yields one.
CpuProfile lookup_cpu_profile(std::string_view brand);

// The profile of this machine's first processor, worked out once per process.
CpuProfile detect_cpu_profile();

}  // namespace tovra::metrics
