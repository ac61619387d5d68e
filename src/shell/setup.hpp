#pragma once
// The setup step, run once when the application is ready: the tray icon and its menu, the
// autostart entry, every background task once and in order, and the fallback show of the main
// window after a start by the user.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "apps/startup_program.hpp"
#include "core/clock.hpp"
#include "framework/app.hpp"

namespace tovra::shell {

struct BackgroundTask {
  std::string_view name;
  void (*start)(const std::shared_ptr<framework::App>& app);
  std::atomic<bool>* started;  // the task's start-once flag
};

// The program's background tasks in the order they start.
std::span<const BackgroundTask> background_tasks();

// Starts each task whose flag is still false, in order.
void start_background_tasks(const std::shared_ptr<framework::App>& app,
                            std::span<const BackgroundTask> tasks);

// Starts `body` on a detached thread; throws std::system_error when no thread can be made.
using ThreadStarter = void (*)(std::function<void()> body);
void start_detached_thread(std::function<void()> body);

std::expected<void, std::string> setup_tray_and_background(
    const std::shared_ptr<framework::App>& app,
    std::span<const BackgroundTask> tasks = background_tasks(),
    ThreadStarter start_thread = start_detached_thread);

// The current user's Run value "Tovra": the quoted executable path and " --hidden". The Run key
// is opened, never created.
std::expected<void, std::string> set_autostart_entry();
using apps::kAutostartValue;
using apps::kRunKey;

// Waits 5 s; shows and focuses "main" if the page has not shown it by then.
void main_fallback_watchdog(std::shared_ptr<framework::App> app, core::Sleeper& sleeper);

}  // namespace tovra::shell
