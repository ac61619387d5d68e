#include "metrics/gpu_energy.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "framework/async.hpp"
#include "metrics/cpu_profile.hpp"
#include "metrics/daily_totals.hpp"
#include "metrics/sampling_loop.hpp"
#include "platform/process_runners.hpp"
#include "record/agent_state_store.hpp"

namespace tovra::metrics {

std::atomic<std::uint64_t> gpu_power_milliwatts{0};
std::atomic<std::uint64_t> gpu_utilization_centipercent{0};

namespace {

using namespace std::chrono_literals;

constexpr auto kPeriod = 5s;
constexpr double kBookedSeconds = 5.0;
constexpr float kNvidiaFullLoadWatts = 60.0f;

// The engines through their performance class (a counter path is in the display language); the
// sum is printed the same in every culture, and nothing when there is no engine.
constexpr std::string_view kEngineUtilizationScript =
    "$engines = @(Get-CimInstance -ClassName "
    "Win32_PerfFormattedData_GPUPerformanceCounters_GPUEngine -ErrorAction SilentlyContinue)\n"
    "if ($engines.Count -gt 0) { ([double]($engines | Measure-Object -Property "
    "UtilizationPercentage -Sum).Sum).ToString([System.Globalization.CultureInfo]::"
    "InvariantCulture) }";
constexpr std::string_view kAdapterNamesScript =
    "Get-CimInstance Win32_VideoController -ErrorAction SilentlyContinue | Select-Object "
    "-ExpandProperty Name | ConvertTo-Json -Compress";

std::string_view trim_ascii(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

float clamp_percent(float value) {
  if (!(value > 0.0f)) return 0.0f;
  return value > 100.0f ? 100.0f : value;
}

std::vector<std::string> adapter_names(const std::optional<std::string>& output) {
  if (!output) return {};
  const std::string& text = *output;
  if (text.starts_with("\"")) {
    auto parsed = json::parse(text);
    if (!parsed || parsed->kind() != json::Value::Kind::String) return {};
    return {parsed->as_string()};
  }
  if (text.starts_with("[")) {
    auto parsed = json::parse(text);
    if (!parsed || parsed->kind() != json::Value::Kind::Array) return {};
    std::vector<std::string> names;
    for (const auto& item : parsed->items()) {
      if (item.kind() != json::Value::Kind::String) return {};
      names.push_back(item.as_string());
    }
    return names;
  }
  return {text};
}

}  // namespace

std::string_view gpu_source_text(GpuSource source) {
  switch (source) {
    case GpuSource::nvidia:
      return "nvidia";
    case GpuSource::intel_igpu:
      return "intel_igpu";
    case GpuSource::unavailable:
      break;
  }
  return "unavailable";
}

std::optional<float> probe_nvidia_power_draw() {
  const std::string args[] = {"--query-gpu=power.draw", "--format=csv,noheader,nounits"};
  const auto output = platform::run_hidden_command("nvidia-smi", args);
  if (!output) return std::nullopt;
  // One line per GPU; the first one counts.
  std::string_view first(*output);
  first = first.substr(0, first.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  return text::parse_decimal_float(trim_ascii(first));
}

std::string_view gpu_engine_utilization_script() {
  return kEngineUtilizationScript;
}

std::optional<float> probe_gpu_engine_utilization() {
  const auto output = platform::run_powershell(kEngineUtilizationScript);
  if (!output) return std::nullopt;
  const auto value = text::parse_decimal_float(trim_ascii(*output));
  if (!value) return std::nullopt;
  return clamp_percent(*value);
}

GpuSource detect_gpu_source() {
  if (probe_nvidia_power_draw()) return GpuSource::nvidia;
  if (probe_gpu_engine_utilization()) return GpuSource::intel_igpu;
  return GpuSource::unavailable;
}

GpuSource gpu_source() {
  static const GpuSource source = detect_gpu_source();
  return source;
}

GpuSample sample_gpu_power(GpuSource source, std::uint8_t igpu_watts) {
  switch (source) {
    case GpuSource::nvidia: {
      const float watts = probe_nvidia_power_draw().value_or(0.0f);
      return {watts, clamp_percent(watts / kNvidiaFullLoadWatts * 100.0f)};
    }
    case GpuSource::intel_igpu: {
      const float use = probe_gpu_engine_utilization().value_or(0.0f);
      return {static_cast<float>(igpu_watts) * (use / 100.0f), use};
    }
    case GpuSource::unavailable:
      break;
  }
  return {};
}

GpuWattsWindow& gpu_watts_window() {
  static GpuWattsWindow window;
  return window;
}

float smooth_gpu_sample(float watts, GpuWattsWindow& window) {
  return window.add(watts);
}

void publish_gpu_sample(float smoothed_watts, float utilization_percent) {
  publish_power(gpu_power_milliwatts, gpu_utilization_centipercent, smoothed_watts,
                utilization_percent);
}

void record_gpu_energy(float watts, double seconds) {
  record_energy(&record::DailyMetrics::gpu_joules, watts, seconds, "gpu-energy");
}

GpuEnergyStatus get_gpu_energy_status() {
  const record::AgentState state = record::load_agent_state();
  const auto& joules = state.daily_metrics.gpu_joules;
  GpuEnergyStatus out;
  out.accumulated_joules_today = today_entry(joules);
  out.accumulated_joules_30d = sum_of_entries(joules);
  out.current_watts = published_watts(gpu_power_milliwatts);
  out.utilization_pct = published_percent(gpu_utilization_centipercent);
  out.source = gpu_source();
  return out;
}

json::Ordered gpu_energy_status_to_json(const GpuEnergyStatus& value) {
  json::Ordered out = json::Ordered::object();
  out["source"] = std::string(gpu_source_text(value.source));
  out["current_watts"] = json::number(value.current_watts);
  out["utilization_pct"] = json::number(value.utilization_pct);
  out["accumulated_joules_today"] = json::number(value.accumulated_joules_today);
  out["accumulated_joules_30d"] = json::number(value.accumulated_joules_30d);
  return out;
}

GpuInfo read_gpu_names() {
  GpuInfo out;
  out.names = adapter_names(platform::run_powershell(kAdapterNamesScript));
  out.source = out.names.empty() ? "unavailable" : "wmi";
  return out;
}

json::Ordered gpu_info_to_json(const GpuInfo& value) {
  json::Ordered out = json::Ordered::object();
  out["names"] = value.names;
  out["source"] = value.source;
  return out;
}

framework::Task<void> gpu_energy_sampling(GpuSource source, GpuSamplerSteps steps) {
  const SamplingPass pass = [&]() -> framework::Task<void> {
    auto sample_job = [source, sample = steps.sample] { return sample(source); };
    auto sampled = co_await framework::run_blocking(std::move(sample_job));
    const GpuSample raw = sampled ? *sampled : GpuSample{};

    auto smooth_job = [watts = raw.watts, smooth = steps.smooth] { return smooth(watts); };
    auto smoothed = co_await framework::run_blocking(std::move(smooth_job));
    publish_gpu_sample(smoothed ? *smoothed : raw.watts, raw.utilization_percent);

    co_await framework::run_blocking(
        [watts = raw.watts] { record_gpu_energy(watts, kBookedSeconds); });
  };
  co_await sample_every(kPeriod, FirstPass::Now, pass);
}

framework::Task<void> gpu_energy_sampler_loop() {
  auto source = co_await framework::run_blocking([] { return gpu_source(); });
  // Nothing to read in this process: the loop ends for good.
  if (!source || *source == GpuSource::unavailable) co_return;
  co_await gpu_energy_sampling(*source);
}

bool start_gpu_energy_sampler() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return false;
  framework::spawn(gpu_energy_sampler_loop());
  return true;
}

}  // namespace tovra::metrics
