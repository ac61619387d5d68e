#pragma once
// The graphics processor's power. Once per process the host finds out how the GPU can be read
// (`GpuSource`); while it can, a loop samples it every 5 s, publishes the smoothed watts and the
// latest use, and adds the energy to today's `gpu_joules`. Also the display adapters' names.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "framework/async.hpp"
#include "metrics/cpu_profile.hpp"
#include "metrics/mean_window.hpp"

namespace tovra::metrics {

enum class GpuSource { nvidia, intel_igpu, unavailable };

// "nvidia", "intel_igpu", "unavailable"
std::string_view gpu_source_text(GpuSource source);

// Smoothed GPU power in milliwatts and the latest use in hundredths of a percent; 0 until the
// loop first publishes.
extern std::atomic<std::uint64_t> gpu_power_milliwatts;
extern std::atomic<std::uint64_t> gpu_utilization_centipercent;

struct GpuSample {
  float watts = 0;
  float utilization_percent = 0;
  bool operator==(const GpuSample&) const = default;
};

// The first GPU's power draw from "nvidia-smi", or nothing.
std::optional<float> probe_nvidia_power_draw();
// The summed use of the GPU engines from the performance counters, clamped to 0..100, or nothing.
std::optional<float> probe_gpu_engine_utilization();
// The script that reads them.
std::string_view gpu_engine_utilization_script();

// Runs the probes: a power draw means `nvidia`, else engine use means `intel_igpu`.
GpuSource detect_gpu_source();
// The process-wide source: the first caller runs `detect_gpu_source`, callers meanwhile wait.
GpuSource gpu_source();

// One reading for `source`; `igpu_watts` prices the engine use of an integrated GPU.
GpuSample sample_gpu_power(GpuSource source, std::uint8_t igpu_watts);

// The last five watts values; `add` answers their mean.
using GpuWattsWindow = MeanWindow<float>;

GpuWattsWindow& gpu_watts_window();
float smooth_gpu_sample(float watts, GpuWattsWindow& window = gpu_watts_window());
void publish_gpu_sample(float smoothed_watts, float utilization_percent);
// Adds watts × seconds to today's `gpu_joules`; nothing when either is not above 0.
void record_gpu_energy(float watts, double seconds);

// The two jobs of a sampler pass. A pass whose sampling fails counts as a zero sample; one whose
// smoothing fails publishes the raw watts. Tests replace them to make either fail.
struct GpuSamplerSteps {
  std::function<GpuSample(GpuSource)> sample = [](GpuSource source) {
    return sample_gpu_power(source, detect_cpu_profile().igpu_watts);
  };
  std::function<float(float)> smooth = [](float watts) { return smooth_gpu_sample(watts); };
};
// Sampling once the source is known to be readable.
framework::Task<void> gpu_energy_sampling(GpuSource source, GpuSamplerSteps steps = {});

struct GpuEnergyStatus {
  GpuSource source = GpuSource::unavailable;
  float current_watts = 0;
  float utilization_pct = 0;
  double accumulated_joules_today = 0;
  double accumulated_joules_30d = 0;
};

// Body of `get_gpu_energy_status`; runs the detection when nobody has yet (that may take seconds).
GpuEnergyStatus get_gpu_energy_status();
json::Ordered gpu_energy_status_to_json(const GpuEnergyStatus& value);

struct GpuInfo {
  std::vector<std::string> names;
  std::string source;  // "wmi" when names were found, else "unavailable"
};

// Body of `get_gpu_info`: the display adapters' names through a hidden PowerShell query. Blocking.
GpuInfo read_gpu_names();
json::Ordered gpu_info_to_json(const GpuInfo& value);

// Starts the sampler loop on the shared runtime; only the first call of the process does.
bool start_gpu_energy_sampler();

}  // namespace tovra::metrics
