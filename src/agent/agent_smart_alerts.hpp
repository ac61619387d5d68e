#pragma once
// Smart alerts: a sampler keeps the last 15 once-a-minute readings of memory, processor and
// graphics load (and drives the device-health tick); a checker, one minute after start and then
// hourly, raises the first alert that fires (long uptime, then sustained high RAM, CPU, GPU) in
// the popup, honouring the switches, quiet hours and a six-hour cooldown per kind.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent/agent_popup_payload.hpp"
#include "agent/popup_shower.hpp"
#include "core/json.hpp"
#include "framework/app.hpp"
#include "framework/async.hpp"
#include "platform/system_info.hpp"

namespace tovra::agent {

// The last 15 samples of one kind of load, oldest first, behind its own lock.
class LoadWindow {
 public:
  static constexpr std::size_t kLength = 15;
  void push(float percent);
  // True when the window is full and every sample is above `threshold` (a NaN is not).
  bool all_above(float threshold) const;
  std::vector<float> samples() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::deque<float> samples_;
};

// The process-wide windows the sampler fills.
LoadWindow& ram_load_window();
LoadWindow& cpu_load_window();
LoadWindow& gpu_load_window();

struct SmartAlert {
  std::string kind;  // "long_uptime", "high_ram", "high_cpu" or "high_gpu"
  std::string title;
  std::string subtitle;
  bool operator==(const SmartAlert&) const = default;
};

json::Ordered serialize_smart_alert(const SmartAlert& alert);
// The alert as popup content: no figures, mode "smart_alert".
AgentPopupPayload smart_alert_popup_payload(const SmartAlert& alert);

// What the checks read; the machine and the process-wide windows by default.
struct SmartAlertReadings {
  std::function<std::optional<std::uint64_t>()> uptime_seconds;
  const LoadWindow* ram = nullptr;
  const LoadWindow* cpu = nullptr;
  const LoadWindow* gpu = nullptr;
};
SmartAlertReadings live_smart_alert_readings();

std::optional<SmartAlert> check_long_uptime(std::optional<std::uint64_t> uptime_seconds);
std::optional<SmartAlert> check_high_ram(const LoadWindow& window);
std::optional<SmartAlert> check_high_cpu(const LoadWindow& window);
std::optional<SmartAlert> check_high_gpu(const LoadWindow& window);

// The first alert that fires, in kind order, after the switches, quiet hours and cooldowns (a
// forced evaluation skips the last two); records its time in the agent record. A stored time
// later than now counts as an expired cooldown.
std::optional<SmartAlert> evaluate_smart_alerts(
    bool force, const SmartAlertReadings& readings = live_smart_alert_readings());

// What a sample needs besides memory and processor: the GPU load (none while there is no GPU
// source), the device-health tick, and the 250 ms wait between the two processor readings.
struct SmartAlertSamplerSteps {
  std::function<std::optional<float>()> gpu_load;
  std::function<void(float cpu_percent)> device_tick;
  std::function<void(std::chrono::milliseconds)> wait;
};

// The steps on this machine: the GPU load while there is a GPU source, and the device-health tick.
SmartAlertSamplerSteps live_sampler_steps();

// One sample into the three windows, then the device-health tick.
void sample_system_load(platform::SystemInfo& info, const SmartAlertSamplerSteps& steps);

// A sample at once, then one 60 s after each ends; never ends.
framework::Task<void> smart_alerts_sampler_loop(SmartAlertSamplerSteps steps,
                                                platform::SystemInfoSource source = {});
// Waits 60 s, then evaluates every 3600 s and shows what fires; never ends.
framework::Task<void> smart_alerts_check_loop(std::shared_ptr<framework::App> app,
                                              PopupShower show);
// Starts the sampler and then the checker as detached tasks.
void start_smart_alerts(std::shared_ptr<framework::App> app, PopupShower show,
                        SmartAlertSamplerSteps steps = live_sampler_steps());

// Body of `trigger_smart_alert_check`: a forced evaluation, shown when an alert fires.
framework::Task<std::optional<SmartAlert>> trigger_smart_alert_check(
    std::shared_ptr<framework::App> app, PopupShower show,
    SmartAlertReadings readings = live_smart_alert_readings());

}  // namespace tovra::agent
