#include "metrics/cpu_energy.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "framework/async.hpp"
#include "metrics/daily_totals.hpp"
#include "metrics/sampling_loop.hpp"
#include "record/agent_state_store.hpp"

namespace tovra::metrics {

std::atomic<std::uint64_t> cpu_power_milliwatts{0};
std::atomic<std::uint64_t> cpu_utilization_centipercent{0};

namespace {

using namespace std::chrono_literals;

constexpr auto kPeriod = 5s;
constexpr double kBookedSeconds = 5.0;
constexpr float kLoadToPower = 0.85f;

}  // namespace

CpuSampleWindow& cpu_sample_window() {
  static CpuSampleWindow window;
  return window;
}

CpuSample cpu_sample_from_load(float load_percent, const CpuProfile& profile) {
  float load = load_percent;
  if (!(load > 0.0f)) load = 0.0f;
  if (load > 100.0f) load = 100.0f;
  const float watts = static_cast<float>(profile.cpu_tdp_watts) * (load / 100.0f) * kLoadToPower;
  return {watts, load};
}

CpuSample sample_cpu_power(platform::SystemInfo& info) {
  info.refresh_cpu_usage();
  return cpu_sample_from_load(info.global_cpu_usage(), detect_cpu_profile());
}

CpuSample smooth_cpu_sample(CpuSample raw, CpuSampleWindow& window) {
  return window.add(raw);
}

void publish_cpu_sample(CpuSample smoothed) {
  publish_power(cpu_power_milliwatts, cpu_utilization_centipercent, smoothed.watts,
                smoothed.load_percent);
}

void record_cpu_energy(float watts, double seconds) {
  record_energy(&record::DailyMetrics::cpu_joules, watts, seconds, "cpu-energy");
}

CpuRealtimeWatts get_cpu_realtime_watts() {
  const record::AgentState state = record::load_agent_state();
  const auto& joules = state.daily_metrics.cpu_joules;
  CpuRealtimeWatts out;
  out.accumulated_joules_today = today_entry(joules);
  out.accumulated_joules_30d = sum_of_entries(joules);
  out.current_watts = published_watts(cpu_power_milliwatts);
  out.utilization_pct = published_percent(cpu_utilization_centipercent);
  return out;
}

json::Ordered cpu_realtime_watts_to_json(const CpuRealtimeWatts& value) {
  json::Ordered out = json::Ordered::object();
  out["current_watts"] = json::number(value.current_watts);
  out["utilization_pct"] = json::number(value.utilization_pct);
  out["accumulated_joules_today"] = json::number(value.accumulated_joules_today);
  out["accumulated_joules_30d"] = json::number(value.accumulated_joules_30d);
  return out;
}

// The loop over a given machine; the product runs it on the live one. Jobs that capture objects
// with destructors are named before they are awaited: g++ 12 destroys the captures of a lambda
// temporary inside a co_await operand twice.
framework::Task<void> cpu_energy_sampling(platform::SystemInfoSource source,
                                          CpuSamplerSteps steps) {
  auto baseline_job = [source] {
    platform::SystemInfo info(source);
    info.refresh_cpu_usage();
    return info;
  };
  auto baseline = co_await framework::run_blocking(std::move(baseline_job));
  platform::SystemInfo info = baseline ? std::move(*baseline) : platform::SystemInfo(source);
  const SamplingPass pass = [&]() -> framework::Task<void> {
    auto sample_job = [held = std::move(info), sample = steps.sample]() mutable {
      const CpuSample sample_now = sample(held);
      return std::pair<CpuSample, platform::SystemInfo>(sample_now, std::move(held));
    };
    auto sampled = co_await framework::run_blocking(std::move(sample_job));
    CpuSample raw;
    if (sampled) {
      raw = sampled->first;
      info = std::move(sampled->second);
    } else {
      info = platform::SystemInfo(source);
    }

    auto smooth_job = [raw, smooth = steps.smooth] { return smooth(raw); };
    auto smoothed = co_await framework::run_blocking(std::move(smooth_job));
    publish_cpu_sample(smoothed ? *smoothed : raw);

    co_await framework::run_blocking(
        [watts = raw.watts] { record_cpu_energy(watts, kBookedSeconds); });
  };
  co_await sample_every(kPeriod, FirstPass::AfterPeriod, pass);
}

framework::Task<void> cpu_energy_sampler_loop() {
  co_await cpu_energy_sampling(platform::SystemInfoSource());
}

bool start_cpu_energy_sampler() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return false;
  framework::spawn(cpu_energy_sampler_loop());
  return true;
}

}  // namespace tovra::metrics
