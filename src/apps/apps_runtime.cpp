#include "apps/apps_runtime.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "apps/apps_audit.hpp"
#include "apps/command_line.hpp"
#include "apps/owner_process.hpp"
#include "apps/text_steps.hpp"
#include "core/text.hpp"
#include "core/text_case.hpp"
#include "metrics/cpu_energy.hpp"
#include "metrics/cpu_history.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::apps {
namespace {

constexpr std::size_t kMinKeyBytes = 4;

struct LocationKey {
  std::string folder;  // lower case, no trailing separator
  std::size_t app = 0;
};

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// A folder of at least 4 bytes once trimmed; a drive root ("C:\") is too short to own anything.
std::optional<std::string> location_key(std::string_view install_location) {
  auto folder = detail::trim(install_location);
  while (!folder.empty() && is_separator(folder.back())) folder.remove_suffix(1);
  if (folder.size() < kMinKeyBytes) return std::nullopt;
  return text::to_lower(folder);
}

std::vector<LocationKey> location_keys(const std::vector<InstalledApp>& apps) {
  std::vector<LocationKey> keys;
  for (std::size_t i = 0; i < apps.size(); ++i) {
    if (auto key = location_key(apps[i].install_location)) keys.push_back({std::move(*key), i});
  }
  return keys;
}

// The application owning `path` (lower case): the longest key equal to it or followed in it by a
// separator; the earlier application wins between keys of equal length.
std::optional<std::size_t> owning_app(std::string_view path, const std::vector<LocationKey>& keys) {
  const LocationKey* best = nullptr;
  for (const auto& key : keys) {
    if (!path.starts_with(key.folder)) continue;
    if (path.size() != key.folder.size() && !is_separator(path[key.folder.size()])) continue;
    if (best == nullptr || key.folder.size() > best->folder.size()) best = &key;
  }
  if (best == nullptr) return std::nullopt;
  return best->app;
}

std::string path_text(const std::filesystem::path& path) {
  return text::decode_utf8_lossy(platform::utf8_from_path(path));
}

// The path a process is matched by: its own, or for a shared program its owner's.
std::optional<std::string> matching_path(const platform::ProcessInfo& process,
                                         std::span<const platform::ProcessInfo> processes) {
  if (!process.exe_path) return std::nullopt;
  const auto own = path_text(*process.exe_path);
  if (!is_shared_child_exe(text::to_lower(windows_file_name(own)))) return own;
  const auto owner = nearest_owner_process(process.pid, processes);
  if (!owner) return std::nullopt;
  const auto it = std::find_if(processes.begin(), processes.end(),
                               [&](const platform::ProcessInfo& p) { return p.pid == *owner; });
  if (it == processes.end() || !it->exe_path) return std::nullopt;
  return path_text(*it->exe_path);
}

struct Usage {
  double milliwatts = 0;
  std::uint32_t processes = 0;
  double window_cpu_seconds = 0;
};

void attribute(std::vector<InstalledApp>& apps, const std::vector<LocationKey>& keys,
               const AppUsageInputs& in) {
  const double processors = static_cast<double>(std::max<std::size_t>(in.logical_processors, 1));
  std::vector<Usage> usage(apps.size());
  for (const auto& process : in.processes) {
    const auto path = matching_path(process, in.processes);
    if (!path) continue;
    const auto app = owning_app(text::to_lower(*path), keys);
    if (!app) continue;
    Usage& u = usage[*app];
    const double share = static_cast<double>(process.cpu_usage) / 100.0 / processors;
    u.milliwatts += std::max(0.0, share * in.cpu_watts * 1000.0);
    if (u.processes < std::numeric_limits<std::uint32_t>::max()) ++u.processes;
    if (const auto it = in.recent_cpu_seconds.find(process.pid); it != in.recent_cpu_seconds.end())
      u.window_cpu_seconds += it->second;
  }
  for (std::size_t i = 0; i < apps.size(); ++i) {
    InstalledApp& a = apps[i];
    const Usage& u = usage[i];
    a.running_pid_count = u.processes;
    a.current_mw = u.processes > 0 ? std::optional<double>(u.milliwatts) : std::nullopt;
    a.window_size_seconds = in.window_seconds;
    if (in.window_seconds > 0 && u.window_cpu_seconds > 0) {
      a.window_cpu_seconds = u.window_cpu_seconds;
      a.window_avg_mw =
          u.window_cpu_seconds / processors / in.window_seconds * in.cpu_watts * 1000.0;
    }
  }
}

}  // namespace

void attribute_app_usage(std::vector<InstalledApp>& apps, const AppUsageInputs& inputs) {
  attribute(apps, location_keys(apps), inputs);
}

std::vector<InstalledApp> read_installed_apps(std::vector<InstalledApp> apps, double cpu_watts,
                                              const platform::SystemInfoSource& source,
                                              core::Sleeper& sleeper) {
  if (!(cpu_watts > 0)) return apps;
  const auto keys = location_keys(apps);
  if (keys.empty()) return apps;

  platform::SystemInfo info(source);
  info.refresh_cpu_usage();
  info.refresh_processes();
  sleeper.sleep_for(std::chrono::seconds(1));
  info.refresh_processes();

  AppUsageInputs inputs;
  inputs.processes = info.processes();
  // The two readers take the history's lock one after the other, never while we wait above.
  inputs.recent_cpu_seconds = metrics::recent_cpu_seconds_by_pid();
  inputs.window_seconds = metrics::cpu_history_window_seconds();
  inputs.cpu_watts = cpu_watts;
  inputs.logical_processors = info.cpus().size();
  attribute(apps, keys, inputs);
  return apps;
}

std::vector<InstalledApp> read_installed_apps() {
  // Single precision, as the sampler publishes it.
  const float watts = static_cast<float>(metrics::cpu_power_milliwatts.load()) / 1000.0f;
  core::RealSleeper sleeper;
  return read_installed_apps(collect_installed_apps(), watts, platform::SystemInfoSource(),
                             sleeper);
}

}  // namespace tovra::apps
