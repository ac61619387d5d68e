#include "shell/setup.hpp"

#include <thread>

#include "agent/agent_daily_summary.hpp"
#include "agent/agent_popup.hpp"
#include "agent/agent_scheduler.hpp"
#include "agent/agent_smart_alerts.hpp"
#include "core/log.hpp"
#include "framework/application.hpp"
#include "metrics/cpu_energy.hpp"
#include "metrics/daily_totals.hpp"
#include "metrics/gpu_energy.hpp"
#include "metrics/network_activity.hpp"
#include "platform/registry.hpp"
#include "platform/this_process.hpp"
#include "shell/embedded_icons.hpp"
#include "shell/main_window.hpp"
#include "shell/start_hidden.hpp"
#include "shell/window_events.hpp"

namespace tovra::shell {
namespace {

std::atomic<bool> g_scheduler_started{false};
std::atomic<bool> g_daily_summary_started{false};
std::atomic<bool> g_smart_alerts_started{false};
std::atomic<bool> g_gpu_sampler_started{false};
std::atomic<bool> g_network_sampler_started{false};
std::atomic<bool> g_cpu_sampler_started{false};

// The order is the start order.
const BackgroundTask kBackgroundTasks[] = {
    {"agent_scheduler_loop",
     [](const std::shared_ptr<framework::App>& app) {
       framework::spawn(agent::agent_scheduler_loop(app));
     },
     &g_scheduler_started},
    {"daily_summary_loop",
     [](const std::shared_ptr<framework::App>& app) {
       framework::spawn(agent::daily_summary_loop(app, agent::show_agent_popup_window));
     },
     &g_daily_summary_started},
    {"smart_alerts",
     [](const std::shared_ptr<framework::App>& app) {
       agent::start_smart_alerts(app, agent::show_agent_popup_window);
     },
     &g_smart_alerts_started},
    {"gpu_energy_sampler_loop",
     [](const std::shared_ptr<framework::App>&) { metrics::start_gpu_energy_sampler(); },
     &g_gpu_sampler_started},
    {"network_activity_sampler_loop",
     [](const std::shared_ptr<framework::App>&) { metrics::start_network_activity_sampler(); },
     &g_network_sampler_started},
    {"cpu_energy_sampler_loop",
     [](const std::shared_ptr<framework::App>&) { metrics::start_cpu_energy_sampler(); },
     &g_cpu_sampler_started},
};

}  // namespace

std::span<const BackgroundTask> background_tasks() {
  return kBackgroundTasks;
}

void start_background_tasks(const std::shared_ptr<framework::App>& app,
                            std::span<const BackgroundTask> tasks) {
  for (const auto& task : tasks) {
    if (task.started->exchange(true)) continue;
    task.start(app);
  }
}

std::expected<void, std::string> set_autostart_entry() {
  const auto exe = platform::executable_path();
  if (!exe) return std::unexpected(std::string("the executable's path is unknown"));
  const std::string data = "\"" + exe->string() + "\" --hidden";
  auto key = platform::RegistryKey::open(platform::RegistryHive::CurrentUser, kRunKey,
                                         platform::RegistryAccess::Write);
  if (!key) return std::unexpected(key.error().message);
  if (auto set = key->set_value(kAutostartValue, platform::RegistryValue::of_string(data)); !set)
    return std::unexpected(set.error().message);
  return {};
}

void start_detached_thread(std::function<void()> body) {
  std::thread(std::move(body)).detach();
}

std::expected<void, std::string> setup_tray_and_background(
    const std::shared_ptr<framework::App>& app, std::span<const BackgroundTask> tasks,
    ThreadStarter start_thread) {
  framework::TrayLayout tray;
  tray.icon_png.assign(tray_icon_png().begin(), tray_icon_png().end());
  tray.tooltip = "Tovra";
  tray.menu = {{"open", "Open Tovra"}, {"quit", "Quit"}};
  tray.menu_on_left_click = false;
  tray.on_icon_event = on_tray_icon_event;
  tray.on_menu_event = on_tray_menu_event;
  // Without a tray a hidden start would leave no way to the window, so it is shown instead, and
  // closing it quits, since a hidden window could be neither reopened nor quit.
  tray.on_unavailable = [weak = std::weak_ptr(app)](framework::App& app) {
    log::app_warn("no tray icon, showing the main window instead");
    quit_when_main_window_closes(weak.lock());
    (void)show_main_window(app);
  };
  if (auto built = app->build_tray(tray); !built) return std::unexpected(built.error());

  // A failed autostart write must not stop the start.
  if (auto written = set_autostart_entry(); !written)
    log::app_warn("autostart entry not written: " + written.error());

  start_background_tasks(app, tasks);

  if (!start_hidden()) {
    // The page normally shows the window itself, so a watchdog that cannot start is no reason to
    // stop the start.
    try {
      start_thread([app] {
        core::RealSleeper sleeper;
        main_fallback_watchdog(app, sleeper);
      });
    } catch (const std::exception& ex) {
      log::app_warn(std::string("fallback window thread not started: ") + ex.what());
    }
  }
  return {};
}

void main_fallback_watchdog(std::shared_ptr<framework::App> app, core::Sleeper& sleeper) {
  sleeper.sleep_for(std::chrono::seconds(5));
  const auto window = app->window(kMainWindow);
  if (!window) return;
  const auto visible = window->is_visible();
  if (!visible || *visible) return;
  log::app_warn("Fallback: window still hidden after 5s, forcing show");
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace tovra::shell
