#include "metrics/health_score.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "metrics/figures.hpp"
#include "metrics/rounding.hpp"

namespace tovra::metrics {
namespace {

using namespace std::chrono_literals;

constexpr auto kSamplingWindow = 500ms;
constexpr std::uint64_t kSecondsPerHour = 3600;

constexpr std::array<std::string_view, 3> kBandWords = {"healthy", "moderate", "critical"};

double points(HealthBand band) {
  switch (band) {
    case HealthBand::Healthy:
      return 100.0;
    case HealthBand::Moderate:
      return 60.0;
    case HealthBand::Critical:
      break;
  }
  return 20.0;
}

struct Item {
  HealthBand band;
  double weight;
};

ScoreBand score_band_of(std::uint32_t score) {
  if (score >= 90) return ScoreBand::healthy;
  if (score >= 75) return ScoreBand::good;
  if (score >= 60) return ScoreBand::moderate;
  return ScoreBand::needs_attention;
}

json::Ordered optional_band(const std::optional<HealthBand>& band) {
  return band ? serialize_health_band(*band) : json::Ordered(nullptr);
}

std::optional<double> optional_one_decimal(const std::optional<double>& x) {
  if (!x) return std::nullopt;
  return round_to(*x, 1);
}

}  // namespace

json::Ordered serialize_health_band(HealthBand band) {
  return std::string(kBandWords[static_cast<std::size_t>(band)]);
}

json::Result<HealthBand> from_value_health_band(const json::Value& v) {
  if (v.kind() != json::Value::Kind::String)
    return std::unexpected(json::invalid_type(v, "enum HealthBand"));
  for (std::size_t i = 0; i < kBandWords.size(); ++i) {
    if (v.as_string() == kBandWords[i]) return static_cast<HealthBand>(i);
  }
  return std::unexpected("unknown variant `" + v.as_string() +
                         "`, expected one of `healthy`, `moderate`, `critical`");
}

std::string_view score_band_text(ScoreBand band) {
  switch (band) {
    case ScoreBand::healthy:
      return "healthy";
    case ScoreBand::good:
      return "good";
    case ScoreBand::moderate:
      return "moderate";
    case ScoreBand::needs_attention:
      break;
  }
  return "needs_attention";
}

HealthBand percent_band(double percent, double healthy_max, double moderate_max) {
  if (percent <= healthy_max) return HealthBand::Healthy;
  if (percent <= moderate_max) return HealthBand::Moderate;
  return HealthBand::Critical;  // also NaN, which compares false above
}

HealthBand cpu_band(double percent) {
  return percent_band(percent, kHealthThresholds.cpu_healthy_max_pct,
                      kHealthThresholds.cpu_moderate_max_pct);
}

HealthBand ram_band(double percent) {
  return percent_band(percent, kHealthThresholds.ram_healthy_max_pct,
                      kHealthThresholds.ram_moderate_max_pct);
}

HealthBand gpu_band(double percent) {
  return percent_band(percent, kHealthThresholds.gpu_healthy_max_pct,
                      kHealthThresholds.gpu_moderate_max_pct);
}

HealthBand disk_band(double percent) {
  return percent_band(percent, kHealthThresholds.disk_healthy_max_pct,
                      kHealthThresholds.disk_moderate_max_pct);
}

HealthBand uptime_band(std::uint64_t seconds) {
  const std::uint64_t hours = seconds / kSecondsPerHour;
  if (hours <= kHealthThresholds.uptime_healthy_max_hours) return HealthBand::Healthy;
  if (hours <= kHealthThresholds.uptime_moderate_max_hours) return HealthBand::Moderate;
  return HealthBand::Critical;
}

HealthInputs sample_health_inputs(const platform::SystemInfoSource& source, core::Sleeper& sleeper,
                                  std::chrono::milliseconds window) {
  platform::SystemInfo info(source);
  info.refresh_cpu_usage();
  info.refresh_memory();
  sleeper.sleep_for(window);
  info.refresh_cpu_usage();

  HealthInputs out;
  out.cpu_percent = static_cast<double>(info.global_cpu_usage());
  out.ram_percent = used_percent(info.total_memory_bytes(), info.available_memory_bytes());
  const auto disks = platform::list_disks(source);
  if (!disks.empty())
    out.disk_percent = used_percent(disks.front().total_bytes, disks.front().free_bytes);
  out.uptime_seconds = platform::uptime_seconds(source).value_or(0);
  return out;
}

HealthInputs sample_health_inputs() {
  core::RealSleeper sleeper;
  return sample_health_inputs(platform::SystemInfoSource(), sleeper, kSamplingWindow);
}

std::optional<double> health_gpu_percent() {
  const GpuSource source = gpu_source();
  return health_gpu_percent(source, gpu_utilization_centipercent.load(std::memory_order_relaxed));
}

std::optional<double> health_gpu_percent(GpuSource source, std::uint64_t centipercent) {
  if (source == GpuSource::unavailable) return std::nullopt;
  return static_cast<double>(static_cast<float>(centipercent) / 100.0f);
}

SystemHealthScore compute_health_score(const HealthInputs& inputs,
                                       std::optional<double> gpu_percent) {
  SystemHealthScore out;
  out.cpu_band = cpu_band(inputs.cpu_percent);
  out.ram_band = ram_band(inputs.ram_percent);
  out.uptime_band = uptime_band(inputs.uptime_seconds);
  if (inputs.disk_percent) out.disk_band = disk_band(*inputs.disk_percent);
  if (gpu_percent) out.gpu_band = gpu_band(*gpu_percent);

  std::array<Item, 5> items{};
  std::size_t count = 0;
  items[count++] = {out.uptime_band, 0.25};
  if (out.disk_band) items[count++] = {*out.disk_band, 0.25};
  items[count++] = {out.ram_band, 0.20};
  items[count++] = {out.cpu_band, 0.15};
  if (out.gpu_band) items[count++] = {*out.gpu_band, 0.15};

  double total_weight = 0.0;
  for (std::size_t i = 0; i < count; ++i) total_weight += items[i].weight;
  double raw = 0.0;
  std::size_t not_healthy = 0;
  HealthBand worst = HealthBand::Healthy;
  for (std::size_t i = 0; i < count; ++i) {
    raw += items[i].weight / total_weight * points(items[i].band);
    if (items[i].band != HealthBand::Healthy) ++not_healthy;
    worst = std::max(worst, items[i].band);
  }
  double cap = worst == HealthBand::Critical ? 70.0 : 100.0;
  if (not_healthy >= 2) cap = std::min(cap, 85.0);
  const double score = std::clamp(std::round(std::min(raw, cap)), 0.0, 100.0);

  out.overall_score = static_cast<std::uint32_t>(score);
  out.score_band = score_band_of(out.overall_score);
  out.overall_band = worst;
  out.cpu_usage_percent = round_to(inputs.cpu_percent, 1);
  out.ram_usage_percent = round_to(inputs.ram_percent, 1);
  out.gpu_usage_percent = optional_one_decimal(gpu_percent);
  out.disk_usage_percent = optional_one_decimal(inputs.disk_percent);
  out.uptime_hours = round_to(
      static_cast<double>(inputs.uptime_seconds) / static_cast<double>(kSecondsPerHour), 1);
  out.thresholds = kHealthThresholds;
  return out;
}

json::Ordered write_health_thresholds(const HealthThresholds& t) {
  json::Ordered out = json::Ordered::object();
  out["ram_healthy_max_pct"] = json::number(t.ram_healthy_max_pct);
  out["ram_moderate_max_pct"] = json::number(t.ram_moderate_max_pct);
  out["cpu_healthy_max_pct"] = json::number(t.cpu_healthy_max_pct);
  out["cpu_moderate_max_pct"] = json::number(t.cpu_moderate_max_pct);
  out["gpu_healthy_max_pct"] = json::number(t.gpu_healthy_max_pct);
  out["gpu_moderate_max_pct"] = json::number(t.gpu_moderate_max_pct);
  out["disk_healthy_max_pct"] = json::number(t.disk_healthy_max_pct);
  out["disk_moderate_max_pct"] = json::number(t.disk_moderate_max_pct);
  out["uptime_healthy_max_hours"] = t.uptime_healthy_max_hours;
  out["uptime_moderate_max_hours"] = t.uptime_moderate_max_hours;
  return out;
}

json::Ordered health_score_to_json(const SystemHealthScore& s) {
  json::Ordered out = json::Ordered::object();
  out["overall_score"] = s.overall_score;
  out["score_band"] = std::string(score_band_text(s.score_band));
  out["overall_band"] = serialize_health_band(s.overall_band);
  out["cpu_band"] = serialize_health_band(s.cpu_band);
  out["ram_band"] = serialize_health_band(s.ram_band);
  out["gpu_band"] = optional_band(s.gpu_band);
  out["disk_band"] = optional_band(s.disk_band);
  out["uptime_band"] = serialize_health_band(s.uptime_band);
  out["cpu_usage_percent"] = json::number(s.cpu_usage_percent);
  out["ram_usage_percent"] = json::number(s.ram_usage_percent);
  out["gpu_usage_percent"] = json::number(s.gpu_usage_percent);
  out["disk_usage_percent"] = json::number(s.disk_usage_percent);
  out["uptime_hours"] = json::number(s.uptime_hours);
  out["thresholds"] = write_health_thresholds(s.thresholds);
  return out;
}

}  // namespace tovra::metrics
