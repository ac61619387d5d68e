#pragma once
// The estimated power of one running process, as the deep energy scan lists it, and the order of
// such rows: the largest "watts" first.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/system_info.hpp"

namespace tovra::metrics {

// A JSON value built key by key; its objects write their keys in byte order.
using SortedJson = nlohmann::json;

// {"cpu_percent", "memory_mb", "name", "watts"}: watts = usage ÷ 100 × rated power ÷ processor
// count + memory in GB (2^30 bytes) × memory power, to 3 decimals; null with no processor.
SortedJson process_energy_row(const platform::ProcessInfo& process, double rated_watts,
                              std::size_t processor_count, double watts_per_gb);

// Largest number under "watts" first; a row without a numeric "watts" counts as 0. Stable.
void sort_process_rows_by_watts(std::vector<SortedJson>& rows);

// The rows of `processes`, ordered, cut to the first `limit`.
std::vector<SortedJson> top_process_rows(const std::vector<platform::ProcessInfo>& processes,
                                         double rated_watts, std::size_t processor_count,
                                         double watts_per_gb, std::size_t limit);

}  // namespace tovra::metrics
