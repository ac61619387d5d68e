#include "metrics/process_power_rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/json.hpp"
#include "core/text.hpp"
#include "metrics/rounding.hpp"

namespace tovra::metrics {
namespace {

constexpr double kBytesPerGb = 1024.0 * 1024.0 * 1024.0;
constexpr double kBytesPerMb = 1024.0 * 1024.0;

double watts_key(const SortedJson& row) {
  if (!row.is_object()) return 0;
  const auto it = row.find("watts");
  if (it == row.end() || !it->is_number()) return 0;
  const double watts = it->get<double>();
  // A NaN would break the ordering; it is no number either.
  return std::isnan(watts) ? 0 : watts;
}

}  // namespace

SortedJson process_energy_row(const platform::ProcessInfo& process, double rated_watts,
                              std::size_t processor_count, double watts_per_gb) {
  const double usage = static_cast<double>(process.cpu_usage);
  const double memory = static_cast<double>(process.memory_bytes);
  // Without a processor count the share is undefined; the row then says null.
  const double cpu_watts = processor_count == 0
                               ? std::numeric_limits<double>::quiet_NaN()
                               : usage / 100.0 * rated_watts / static_cast<double>(processor_count);
  const double watts = cpu_watts + memory / kBytesPerGb * watts_per_gb;

  SortedJson row = SortedJson::object();
  row["cpu_percent"] = json::number(round_to(usage, 1));
  row["memory_mb"] = json::number(round_to(memory / kBytesPerMb, 1));
  row["name"] = text::decode_utf8_lossy(process.name);
  row["watts"] = json::number(round_to(watts, 3));
  return row;
}

void sort_process_rows_by_watts(std::vector<SortedJson>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const SortedJson& a, const SortedJson& b) {
    return watts_key(a) > watts_key(b);
  });
}

std::vector<SortedJson> top_process_rows(const std::vector<platform::ProcessInfo>& processes,
                                         double rated_watts, std::size_t processor_count,
                                         double watts_per_gb, std::size_t limit) {
  std::vector<SortedJson> rows;
  rows.reserve(processes.size());
  for (const auto& process : processes)
    rows.push_back(process_energy_row(process, rated_watts, processor_count, watts_per_gb));
  sort_process_rows_by_watts(rows);
  if (rows.size() > limit) rows.resize(limit);
  return rows;
}

}  // namespace tovra::metrics
