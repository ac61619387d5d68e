#pragma once
// Per-day counters kept by the samplers, keyed by the local date "%Y-%m-%d", kept for 30 days.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace tovra::record {

struct DailyMetrics {
  std::map<std::string, std::uint32_t> throttling_minutes;
  std::map<std::string, double> uptime_hours;
  std::map<std::string, double> gpu_joules;
  std::map<std::string, double> cpu_joules;
  std::map<std::string, double> network_download_mb;
  std::map<std::string, double> network_upload_mb;
  bool operator==(const DailyMetrics&) const = default;
};

inline DailyMetrics daily_metrics_default() {
  return {};
}

// Days kept before today.
inline constexpr int kDailyMetricsKeptDays = 30;

// Drops entries whose key is not a "%Y-%m-%d" date or lies more than 30 days before today (the
// local date of the process clock); later dates stay.
void prune_daily_metrics(DailyMetrics& metrics);
void prune_daily_metrics(DailyMetrics& metrics, const std::chrono::year_month_day& today);

// The name of the first map holding a NaN or infinite value, if any.
std::optional<std::string> first_non_finite_daily_metric(const DailyMetrics& metrics);

json::Ordered daily_metrics_to_json(const DailyMetrics& metrics);
json::Result<DailyMetrics> daily_metrics_from_json(
    const json::Value& v, json::Duplicates duplicates = json::Duplicates::Reject);

}  // namespace tovra::record
