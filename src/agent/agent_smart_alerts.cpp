/*
 * Two endless tasks work side by side and meet in three process-wide load windows. The sampler
 * pushes a reading into them about once a minute; the checker evaluates the alert kinds against
 * them and hands the first that fires to the popup. Each window has its own lock, since sampling
 * and evaluation run as separate jobs on the blocking pool. Switches and cooldowns live in the
 * agent record, which is loaded afresh for each evaluation, so changed settings take effect at the
 * next check. A manual trigger shares the same evaluation, only forced.
 */
#include "agent/agent_smart_alerts.hpp"

#include <array>
#include <thread>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "device/device_health.hpp"
#include "metrics/daily_totals.hpp"
#include "metrics/gpu_energy.hpp"
#include "record/agent_state_store.hpp"

namespace tovra::agent {
namespace {

using namespace std::chrono_literals;

// Compared strictly: a sample of exactly 85 does not count as high.
constexpr float kLoadThreshold = 85.0f;
constexpr std::uint64_t kLongUptimeSeconds = 432'000;  // 5 days
// Together with LoadWindow::kLength this sets how long a load must last: 15 samples a minute apart
// cover about a quarter of an hour. The GPU alert's title states that time, so change them
// together.
constexpr auto kSamplerPause = 60s;
constexpr auto kCpuMeasuringInterval = 250ms;
constexpr auto kFirstCheckDelay = 60s;
constexpr auto kCheckPause = 3600s;

std::optional<SmartAlert> high_load(const LoadWindow& window, SmartAlert alert) {
  if (!window.all_above(kLoadThreshold)) return std::nullopt;
  return alert;
}

// One kind in evaluation order: its switch, its cooldown member and its check.
struct Kind {
  // Member pointers let one loop read the switch and both read and write the cooldown of whichever
  // kind it is at.
  bool record::SmartAlertsSettings::*enabled;
  std::optional<std::int64_t> record::SmartAlertCooldowns::*last_fired;
  std::optional<SmartAlert> (*check)(const SmartAlertReadings&);
};

// The order is the priority, as evaluation stops at the first alert. A check dereferences its
// window pointer without a test, so readings must carry a window for each kind that can be
// reached, and a callable uptime_seconds.
const std::array<Kind, 4> kKinds = {{
    {&record::SmartAlertsSettings::long_uptime, &record::SmartAlertCooldowns::last_long_uptime,
     [](const SmartAlertReadings& r) { return check_long_uptime(r.uptime_seconds()); }},
    {&record::SmartAlertsSettings::high_ram, &record::SmartAlertCooldowns::last_high_ram,
     [](const SmartAlertReadings& r) { return check_high_ram(*r.ram); }},
    {&record::SmartAlertsSettings::high_cpu, &record::SmartAlertCooldowns::last_high_cpu,
     [](const SmartAlertReadings& r) { return check_high_cpu(*r.cpu); }},
    {&record::SmartAlertsSettings::high_gpu, &record::SmartAlertCooldowns::last_high_gpu,
     [](const SmartAlertReadings& r) { return check_high_gpu(*r.gpu); }},
}};

// Without a quiet window, for instance when none can be made from the settings, no minute counts
// as quiet.
bool inside_quiet_hours(const record::NotificationSettings& settings) {
  const auto& quiet = settings.quiet_hours;
  const auto window = record::quiet_window(quiet.enabled, quiet.start, quiet.end);
  return window && window->contains(core::clock().local_minute_of_day());
}

// Evaluates on the blocking pool: it reads and may write the agent record.
framework::Task<std::optional<SmartAlert>> evaluate_off_the_runtime(bool force,
                                                                    SmartAlertReadings readings) {
  // The job holds its own copy of the readings, but the windows in it are still pointers and must
  // outlive the job.
  auto job = [force, readings] { return evaluate_smart_alerts(force, readings); };
  // The outer optional layer is the job, the inner one the alert; a failed job is treated as no
  // alert.
  co_return (co_await framework::run_blocking(job)).value_or(std::nullopt);
}

}  // namespace

void LoadWindow::push(float percent) {
  std::lock_guard lock(mutex_);
  // Dropping the oldest before adding keeps the window at 15 samples or fewer.
  if (samples_.size() >= kLength) samples_.pop_front();
  samples_.push_back(percent);
}

bool LoadWindow::all_above(float threshold) const {
  std::lock_guard lock(mutex_);
  // A window that is still filling proves nothing about sustained load, so no load alert can fire
  // before 15 samples, nor for the next 15 after clear().
  if (samples_.size() < kLength) return false;
  // The test is negated on purpose: NaN fails every comparison, so writing sample <= threshold
  // would let it pass as high.
  for (const float sample : samples_)
    if (!(sample > threshold)) return false;
  return true;
}

std::vector<float> LoadWindow::samples() const {
  std::lock_guard lock(mutex_);
  return {samples_.begin(), samples_.end()};
}

void LoadWindow::clear() {
  std::lock_guard lock(mutex_);
  samples_.clear();
}

LoadWindow& ram_load_window() {
  static LoadWindow window;
  return window;
}

LoadWindow& cpu_load_window() {
  static LoadWindow window;
  return window;
}

LoadWindow& gpu_load_window() {
  static LoadWindow window;
  return window;
}

json::Ordered serialize_smart_alert(const SmartAlert& alert) {
  json::Ordered out = json::Ordered::object();
  out["kind"] = alert.kind;
  out["title"] = alert.title;
  out["subtitle"] = alert.subtitle;
  return out;
}

AgentPopupPayload smart_alert_popup_payload(const SmartAlert& alert) {
  AgentPopupPayload payload;
  payload.title = alert.title;
  payload.body = alert.subtitle;
  payload.mode = kSmartAlertMode;
  return payload;
}

SmartAlertReadings live_smart_alert_readings() {
  return {[] { return platform::uptime_seconds(); }, &ram_load_window(), &cpu_load_window(),
          &gpu_load_window()};
}

std::optional<SmartAlert> check_long_uptime(std::optional<std::uint64_t> uptime_seconds) {
  // Exactly 432,000 s already fires. The title's day count is a whole-number division: 500,000 /
  // 86,400 gives 5 days.
  if (!uptime_seconds || *uptime_seconds < kLongUptimeSeconds) return std::nullopt;
  return SmartAlert{
      "long_uptime",
      "Your device has been running for " + std::to_string(*uptime_seconds / 86'400) + " days",
      "A restart can free memory and improve performance."};
}

std::optional<SmartAlert> check_high_ram(const LoadWindow& window) {
  return high_load(
      window, {"high_ram", "RAM has stayed high", "Closing unused apps may help responsiveness."});
}

std::optional<SmartAlert> check_high_cpu(const LoadWindow& window) {
  return high_load(
      window, {"high_cpu", "CPU has stayed high", "Closing unused apps may help responsiveness."});
}

std::optional<SmartAlert> check_high_gpu(const LoadWindow& window) {
  return high_load(window, {"high_gpu", "Your GPU has been heavily used for 15+ minutes",
                            "Consider closing graphics-intensive apps."});
}

std::optional<SmartAlert> evaluate_smart_alerts(bool force, const SmartAlertReadings& readings) {
  const record::AgentState state = record::load_agent_state();
  const auto& switches = state.notification_settings.smart_alerts;
  if (!switches.enabled) return std::nullopt;
  // Forcing skips quiet hours and cooldowns, but the main switch above and each kind's own switch
  // below still apply.
  if (!force && !switches.bypass_quiet_hours && inside_quiet_hours(state.notification_settings))
    return std::nullopt;
  const std::int64_t now = core::clock().unix_seconds();
  for (const Kind& kind : kKinds) {
    if (!(switches.*kind.enabled)) continue;
    if (!force && record::cooldown_holds(state.smart_alert_cooldowns.*kind.last_fired, now))
      continue;
    auto alert = kind.check(readings);
    if (!alert) continue;
    // Changes one field of the record as stored now instead of writing back the copy loaded above,
    // which may be out of date. The cooldown starts here, before the popup is shown, so a popup
    // that fails still uses it up. A failed write is only logged and the alert is returned all the
    // same.
    const auto written = record::AgentStateStore::instance().update(
        [&](record::AgentState& stored) { stored.smart_alert_cooldowns.*kind.last_fired = now; });
    if (!written) log::tagged("smart-alerts", "cooldown persist failed: " + written.error());
    // One alert per evaluation: if uptime and RAM both qualify, uptime is raised now and RAM can
    // follow at the next hourly check, while uptime is cooling down.
    return alert;
  }
  return std::nullopt;
}

void sample_system_load(platform::SystemInfo& info, const SmartAlertSamplerSteps& steps) {
  info.refresh_memory();
  // Processor usage is measured between two refreshes. This one sets a new starting point, so the
  // figure covers the 250 ms wait and not the minute since the last sample.
  info.refresh_cpu_usage();
  steps.wait(kCpuMeasuringInterval);
  info.refresh_cpu_usage();

  const std::uint64_t total = info.total_memory_bytes();
  const std::uint64_t available = info.available_memory_bytes();
  // Converting to double before subtracting keeps an available figure above the total from
  // wrapping round as unsigned. With 16 GiB in total and 2 GiB available the load is 87.5, above
  // the threshold.
  const float ram =
      total == 0
          ? 0.0f
          : static_cast<float>((static_cast<double>(total) - static_cast<double>(available)) /
                               static_cast<double>(total) * 100.0);
  const float cpu = info.global_cpu_usage();
  ram_load_window().push(ram);
  cpu_load_window().push(cpu);
  // No reading means no push, not a zero, so without a GPU source the window gets no samples from
  // here.
  if (const auto gpu = steps.gpu_load()) gpu_load_window().push(*gpu);
  steps.device_tick(cpu);
}

framework::Task<void> smart_alerts_sampler_loop(SmartAlertSamplerSteps steps,
                                                platform::SystemInfoSource source) {
  // One reader for the life of the loop: the jobs never overlap.
  auto info = std::make_shared<platform::SystemInfo>(std::move(source));
  for (;;) {
    // The job shares ownership of the reader, which carries its processor baseline from one sample
    // to the next.
    auto job = [info, steps] { sample_system_load(*info, steps); };
    co_await framework::run_blocking(job);  // a failed sample is simply skipped
    co_await framework::sleep_for(kSamplerPause);
  }
}

framework::Task<void> smart_alerts_check_loop(std::shared_ptr<framework::App> app,
                                              PopupShower show) {
  // After this delay the load windows have had too little time to fill from the sampler, so the
  // first check can normally raise only the uptime alert.
  co_await framework::sleep_for(kFirstCheckDelay);
  for (;;) {
    if (const auto alert = co_await evaluate_off_the_runtime(false, live_smart_alert_readings())) {
      const auto shown = co_await show(app, smart_alert_popup_payload(*alert));
      if (!shown) log::tagged("smart-alerts", "popup show failed: " + shown.error());
    }
    co_await framework::sleep_for(kCheckPause);
  }
}

SmartAlertSamplerSteps live_sampler_steps() {
  return {[]() -> std::optional<float> {
            // Asked again at each sample, so a source that appears or goes away later is noticed.
            if (metrics::gpu_source() == metrics::GpuSource::unavailable) return std::nullopt;
            return metrics::published_percent(metrics::gpu_utilization_centipercent);
          },
          device::sample_device_health,
          [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }};
}

void start_smart_alerts(std::shared_ptr<framework::App> app, PopupShower show,
                        SmartAlertSamplerSteps steps) {
  // Both loops take their arguments by value, so the detached tasks own what they use after this
  // function returns.
  framework::spawn(smart_alerts_sampler_loop(std::move(steps)));
  framework::spawn(smart_alerts_check_loop(std::move(app), std::move(show)));
}

framework::Task<std::optional<SmartAlert>> trigger_smart_alert_check(
    std::shared_ptr<framework::App> app, PopupShower show, SmartAlertReadings readings) {
  const auto alert = co_await evaluate_off_the_runtime(true, std::move(readings));
  if (alert) {
    const auto shown = co_await show(app, smart_alert_popup_payload(*alert));
    if (!shown) log::tagged("smart-alerts", "manual trigger popup failed: " + shown.error());
  }
  // The alert is returned even when the popup could not be shown.
  co_return alert;
}

}  // namespace tovra::agent
