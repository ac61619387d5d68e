#pragma once
// What the samplers share: adding to today's entries of the daily metrics, reading them back, and
// turning a float into the whole number a published value holds.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "record/daily_metrics.hpp"

namespace tovra::metrics {

using DailyMap = std::map<std::string, double> record::DailyMetrics::*;

// Adds each amount to today's entry of its map (created at 0), pruned to 30 days, through the
// record's deferred additions (written at most once a deferral window); a failed write is logged
// as "[<tag>] persist failed: <error>".
void add_to_today(std::initializer_list<std::pair<DailyMap, double>> additions,
                  std::string_view log_tag);

// Today's entry (0 when there is none) and the sum of every stored entry.
double today_entry(const std::map<std::string, double>& map);
double sum_of_entries(const std::map<std::string, double>& map);

// Adds watts × seconds to today's entry of `map`; nothing when either is not above 0.
void record_energy(DailyMap map, float watts, double seconds, std::string_view log_tag);

// Rounds half away from zero; below 0 and NaN give 0, beyond the range the largest value.
std::uint64_t saturating_round(float value);

// The published process-wide pair of a sampler: watts as milliwatts, a percentage in hundredths.
void publish_power(std::atomic<std::uint64_t>& milliwatts, std::atomic<std::uint64_t>& centipercent,
                   float watts, float percent);
float published_watts(const std::atomic<std::uint64_t>& milliwatts);
float published_percent(const std::atomic<std::uint64_t>& centipercent);

}  // namespace tovra::metrics
