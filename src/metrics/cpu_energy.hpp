#pragma once
// The processor's estimated power: every 5 s the load is turned into watts through the rated
// power of the processor, smoothed over five samples, published, and its energy added to today's
// `cpu_joules`.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "core/json.hpp"
#include "framework/async.hpp"
#include "metrics/cpu_profile.hpp"
#include "metrics/mean_window.hpp"
#include "platform/system_info.hpp"

namespace tovra::metrics {

// Smoothed processor power in milliwatts and load in hundredths of a percent; 0 until the first
// pass. Written only by the sampler loop.
extern std::atomic<std::uint64_t> cpu_power_milliwatts;
extern std::atomic<std::uint64_t> cpu_utilization_centipercent;

struct CpuSample {
  float watts = 0;
  float load_percent = 0;
  bool operator==(const CpuSample&) const = default;
};

// The last five samples; `add` answers the means of their watts and of their loads.
class CpuSampleWindow {
 public:
  static constexpr std::size_t kCapacity = MeanWindow<float>::kCapacity;
  CpuSample add(CpuSample sample) {
    return {watts_.add(sample.watts), load_.add(sample.load_percent)};
  }

 private:
  MeanWindow<float> watts_;
  MeanWindow<float> load_;
};

// The process-wide window of the sampler loop.
CpuSampleWindow& cpu_sample_window();

// The load clamped to 0..100 and the watts it stands for: tdp × load / 100 × 0.85.
CpuSample cpu_sample_from_load(float load_percent, const CpuProfile& profile);
// Refreshes `info`'s processor counters and turns the load since its previous refresh into watts
// with this machine's profile.
CpuSample sample_cpu_power(platform::SystemInfo& info);
CpuSample smooth_cpu_sample(CpuSample raw, CpuSampleWindow& window = cpu_sample_window());
// Stores the smoothed pair in the two published values.
void publish_cpu_sample(CpuSample smoothed);
// Adds watts × seconds to today's `cpu_joules`; nothing when either is not above 0.
void record_cpu_energy(float watts, double seconds);

// The two jobs of a sampler pass. A pass whose sampling fails counts as a zero sample; one whose
// smoothing fails publishes the raw sample. Tests replace them to make either fail.
struct CpuSamplerSteps {
  std::function<CpuSample(platform::SystemInfo&)> sample = sample_cpu_power;
  std::function<CpuSample(CpuSample)> smooth = [](CpuSample raw) { return smooth_cpu_sample(raw); };
};
// The loop over a given machine; the product runs it on the live one through the start function.
framework::Task<void> cpu_energy_sampling(platform::SystemInfoSource source,
                                          CpuSamplerSteps steps = {});

struct CpuRealtimeWatts {
  float current_watts = 0;
  float utilization_pct = 0;
  double accumulated_joules_today = 0;
  double accumulated_joules_30d = 0;
};

// Body of `get_cpu_realtime_watts`: the published pair and the stored joules; never fails.
CpuRealtimeWatts get_cpu_realtime_watts();
json::Ordered cpu_realtime_watts_to_json(const CpuRealtimeWatts& value);

// Starts the sampler loop on the shared runtime; only the first call of the process does.
bool start_cpu_energy_sampler();

}  // namespace tovra::metrics
