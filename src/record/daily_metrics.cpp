/*
 * Reads, writes, prunes and checks the per-day figures, held as maps from date text to number.
 * Throttling minutes are integers and handled on their own; the five floating-point maps share
 * loops over a table of member pointers. Reading accepts any text as a date, and pruning is what
 * later drops keys that do not parse.
 */
#include "record/daily_metrics.hpp"

#include <array>
#include <cmath>

#include "core/clock.hpp"

namespace tovra::record {
namespace {

// Order is tied to kFloatMaps: key 0 is the integer map, and float map i has key i + 1. For
// example, index 1 is gpu_joules in that table and kKeys[2] here. Reordering one list alone would
// store figures under the wrong name.
constexpr std::array<std::string_view, 6> kKeys = {"throttling_minutes",  "uptime_hours",
                                                   "gpu_joules",          "cpu_joules",
                                                   "network_download_mb", "network_upload_mb"};

using FloatMap = std::map<std::string, double>;
FloatMap DailyMetrics::*const kFloatMaps[] = {
    &DailyMetrics::uptime_hours, &DailyMetrics::gpu_joules, &DailyMetrics::cpu_joules,
    &DailyMetrics::network_download_mb, &DailyMetrics::network_upload_mb};

template <typename Map>
void prune_map(Map& map, const std::chrono::sys_days& cutoff) {
  std::erase_if(map, [&](const auto& entry) {
    const auto date = core::parse_date(entry.first);
    // The date test comes first because an unparsed date has no value to compare. An entry dated
    // exactly on the cutoff stays, and so does one dated in the future.
    return !date || std::chrono::sys_days(*date) < cutoff;
  });
}

// A map's object: any key text; a date given twice keeps the later value.
template <typename T, typename Reader>
json::Result<std::map<std::string, T>> read_map(const json::Value& v, Reader reader) {
  if (v.kind() != json::Value::Kind::Object) return std::unexpected(json::invalid_type(v, "a map"));
  std::map<std::string, T> out;
  for (const auto& [key, value] : v.members()) {
    auto r = reader(value);
    if (!r) return std::unexpected(r.error());
    // Assignment through the index lets a later value replace an earlier one, where insert would
    // keep the first. No duplicates policy reaches this function, so a repeated date is accepted
    // even when the record is read with Reject.
    out[key] = *r;
  }
  return out;
}

}  // namespace

// Today is a parameter, so the result depends on nothing but the arguments. Were the kept days 30,
// a call on 31 January would give a cutoff of 1 January and keep both of those days.
void prune_daily_metrics(DailyMetrics& metrics, const std::chrono::year_month_day& today) {
  // Whole calendar days, so a daylight-saving change cannot move the cutoff.
  const auto cutoff = std::chrono::sys_days(today) - std::chrono::days(kDailyMetricsKeptDays);
  prune_map(metrics.throttling_minutes, cutoff);
  for (auto member : kFloatMaps) prune_map(metrics.*member, cutoff);
}

void prune_daily_metrics(DailyMetrics& metrics) {
  // Uses the local date, so the day changes at the user's midnight rather than at UTC's.
  prune_daily_metrics(metrics, core::clock().local_now().date());
}

std::optional<std::string> first_non_finite_daily_metric(const DailyMetrics& metrics) {
  // The throttling map is left out because integers cannot be NaN or infinite. The answer names
  // the map, not the date.
  for (std::size_t i = 0; i < std::size(kFloatMaps); ++i) {
    for (const auto& [date, value] : metrics.*kFloatMaps[i])
      if (!std::isfinite(value)) return std::string(kKeys[i + 1]);
  }
  return std::nullopt;
}

json::Ordered daily_metrics_to_json(const DailyMetrics& metrics) {
  json::Ordered out = json::Ordered::object();
  json::Ordered throttling = json::Ordered::object();
  for (const auto& [date, minutes] : metrics.throttling_minutes) throttling[date] = minutes;
  out[std::string(kKeys[0])] = std::move(throttling);
  for (std::size_t i = 0; i < std::size(kFloatMaps); ++i) {
    json::Ordered map = json::Ordered::object();
    for (const auto& [date, value] : metrics.*kFloatMaps[i]) map[date] = json::number(value);
    out[std::string(kKeys[i + 1])] = std::move(map);
  }
  return out;
}

json::Result<DailyMetrics> daily_metrics_from_json(const json::Value& v,
                                                   json::Duplicates duplicates) {
  const json::RecordShape shape{"struct DailyMetrics", kKeys, 0, duplicates};
  auto fields = json::read_record(v, shape);
  if (!fields) return std::unexpected(fields.error());
  DailyMetrics out;
  json::FieldReads reads(*fields);
  reads.read(0, out.throttling_minutes,
             [](const json::Value& m) { return read_map<std::uint32_t>(m, json::read_u32); });
  for (std::size_t i = 0; i < std::size(kFloatMaps); ++i) {
    reads.read(i + 1, out.*kFloatMaps[i],
               [](const json::Value& m) { return read_map<double>(m, json::read_f64); });
  }
  // Failures of the reads above are gathered in `reads` and checked once here, so this has to stay
  // ahead of the return, or a partly filled record would pass as good.
  if (!reads.ok()) return std::unexpected(reads.error());
  return out;
}

}  // namespace tovra::record
