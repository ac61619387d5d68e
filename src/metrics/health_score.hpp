#pragma once
// One score from 0 to 100 for the machine's present state, with a band for each of five measures
// (processor load, memory use, GPU load, fill of the first disk, uptime). The readings are taken
// on a blocking thread (`sample_health_inputs`); the scoring is a pure function of them and the
// GPU load (`compute_health_score`), shared by the health-score command and the agent's summary.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "metrics/gpu_energy.hpp"
#include "platform/system_info.hpp"

namespace tovra::metrics {

// Ordered from best to worst.
enum class HealthBand { Healthy, Moderate, Critical };

// "healthy", "moderate" or "critical" as a JSON string.
json::Ordered serialize_health_band(HealthBand band);
json::Result<HealthBand> from_value_health_band(const json::Value& v);

struct HealthInputs {
  std::optional<double> disk_percent;  // used share of the first disk; absent without a disk
  double cpu_percent = 0;              // over the sampling window
  double ram_percent = 0;              // 0 when the total is 0
  std::uint64_t uptime_seconds = 0;
};

// The band limits; a value on a limit takes the better band.
struct HealthThresholds {
  double ram_healthy_max_pct = 70.0;
  double ram_moderate_max_pct = 85.0;
  double cpu_healthy_max_pct = 50.0;
  double cpu_moderate_max_pct = 80.0;
  double gpu_healthy_max_pct = 50.0;
  double gpu_moderate_max_pct = 80.0;
  double disk_healthy_max_pct = 75.0;
  double disk_moderate_max_pct = 90.0;
  std::uint64_t uptime_healthy_max_hours = 72;
  std::uint64_t uptime_moderate_max_hours = 120;
};

inline constexpr HealthThresholds kHealthThresholds{};

enum class ScoreBand { healthy, good, moderate, needs_attention };

// "healthy", "good", "moderate", "needs_attention"
std::string_view score_band_text(ScoreBand band);

struct SystemHealthScore {
  std::uint32_t overall_score = 0;
  ScoreBand score_band = ScoreBand::healthy;
  HealthBand overall_band = HealthBand::Healthy;
  HealthBand cpu_band = HealthBand::Healthy;
  HealthBand ram_band = HealthBand::Healthy;
  std::optional<HealthBand> gpu_band;
  std::optional<HealthBand> disk_band;
  HealthBand uptime_band = HealthBand::Healthy;
  double cpu_usage_percent = 0;
  double ram_usage_percent = 0;
  std::optional<double> gpu_usage_percent;
  std::optional<double> disk_usage_percent;
  double uptime_hours = 0;
  HealthThresholds thresholds;
};

// Bands of the single measures; a percentage that is not a number is critical.
HealthBand percent_band(double percent, double healthy_max, double moderate_max);
HealthBand cpu_band(double percent);
HealthBand ram_band(double percent);
HealthBand gpu_band(double percent);
HealthBand disk_band(double percent);
// By whole hours of uptime: 72 h 59 min is still healthy, 73 h moderate, 121 h critical.
HealthBand uptime_band(std::uint64_t seconds);

// Samples the machine: processor use between two refreshes `window` apart (slept through
// `sleeper`), memory, the first disk and the uptime. Blocking; the live machine by default.
HealthInputs sample_health_inputs(const platform::SystemInfoSource& source, core::Sleeper& sleeper,
                                  std::chrono::milliseconds window);
HealthInputs sample_health_inputs();

// The GPU load as the health score sees it: absent while the GPU source is unavailable, else the
// published utilisation (0 before the GPU sampler's first pass). May run the one-time detection
// of the GPU source, which starts programs: call it off the async workers.
std::optional<double> health_gpu_percent();
// The same from a given source and published value: hundredths of a percent divided by 100 in
// single precision, then widened.
std::optional<double> health_gpu_percent(GpuSource source, std::uint64_t centipercent);

// Weights: uptime 0.25, disk 0.25, memory 0.2, processor 0.15, GPU 0.15; a missing disk or GPU
// leaves its weight out and the others are scaled up. A critical measure caps the score at 70, two
// measures not healthy at 85.
SystemHealthScore compute_health_score(const HealthInputs& inputs,
                                       std::optional<double> gpu_percent);

json::Ordered write_health_thresholds(const HealthThresholds& thresholds);
json::Ordered health_score_to_json(const SystemHealthScore& score);

}  // namespace tovra::metrics
