#pragma once
// The installed applications with what their running processes draw now and drew over the last
// minute. A process belongs to the application whose install folder holds its executable (the
// deepest such folder); shared programs count for the application that started them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "apps/installed_app.hpp"
#include "core/clock.hpp"
#include "platform/system_info.hpp"

namespace tovra::apps {

// What the usage figures are computed from.
struct AppUsageInputs {
  std::span<const platform::ProcessInfo> processes;    // with CPU use over a fresh interval
  std::map<std::uint32_t, double> recent_cpu_seconds;  // per process, the last minute
  double window_seconds = 0;                           // how long that minute really is, ≤ 60
  double cpu_watts = 0;                                // the processor's smoothed power now
  // Process CPU use is a share of one logical processor (a busy process on four reads up to
  // 400 %); dividing by the count keeps an application within the whole processor's power.
  std::size_t logical_processors = 1;
};

// Sets the usage fields of every application from `inputs`; the list keeps its order.
void attribute_app_usage(std::vector<InstalledApp>& apps, const AppUsageInputs& inputs);

// The body of `get_installed_apps` over `apps` (the collector's list): returns them unchanged,
// without measuring, when the processor's power is not known yet or no application has a usable
// install folder; otherwise refreshes `source`'s processes twice, 1 s apart through `sleeper`,
// and reads the process-wide CPU history.
std::vector<InstalledApp> read_installed_apps(std::vector<InstalledApp> apps, double cpu_watts,
                                              const platform::SystemInfoSource& source,
                                              core::Sleeper& sleeper);

// The same on the live machine with the collector's list and the published CPU power.
std::vector<InstalledApp> read_installed_apps();

}  // namespace tovra::apps
