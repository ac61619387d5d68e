#include "device/snapshot_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "metrics/rounding.hpp"
#include "platform/process_runners.hpp"

namespace tovra::device {
namespace {

constexpr std::string_view kMemoryScript =
    "$os = Get-CimInstance Win32_OperatingSystem; "
    "[pscustomobject]@{ TotalVisibleMemorySize = $os.TotalVisibleMemorySize; "
    "FreePhysicalMemory = $os.FreePhysicalMemory } | ConvertTo-Json -Compress";

constexpr std::string_view kHoursScript =
    "$boot = (Get-CimInstance Win32_OperatingSystem).LastBootUpTime; "
    "$now = Get-Date; $midnight = $now.Date; "
    "$start = if ($boot -gt $midnight) { $boot } else { $midnight }; "
    "[pscustomobject]@{ TodayHours = [math]::Round(($now - $start).TotalHours, 2) } | "
    "ConvertTo-Json -Compress";

constexpr std::string_view kProcessesScript =
    "Get-Process | Where-Object { $_.WorkingSet64 -gt 10485760 } | ForEach-Object { "
    "$product = ''; "
    "try { $info = [System.Diagnostics.FileVersionInfo]::GetVersionInfo($_.Path); "
    "if ($info.FileDescription) { $product = $info.FileDescription } } catch {}; "
    "$cpu = 0; if ($_.TotalProcessorTime) { $cpu = "
    "[math]::Round($_.TotalProcessorTime.TotalSeconds, "
    "1) }; "
    "[pscustomobject]@{ Name = $_.ProcessName; Id = $_.Id; "
    "MemoryMB = [math]::Round($_.WorkingSet64 / 1MB, 1); CpuSeconds = $cpu; "
    "HasWindow = ($_.MainWindowTitle -ne ''); ProductName = $product } } | "
    "ConvertTo-Json -Compress";

// A finite number under `key`, else 0.
double number_at(const json::Value* object, std::string_view key) {
  if (object == nullptr || object->kind() != json::Value::Kind::Object) return 0;
  const json::Value* v = object->find(key);
  if (v == nullptr || !v->is_number()) return 0;
  const double d = v->as_double();
  return std::isfinite(d) ? d : 0;
}

std::string text_at(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  return v != nullptr && v->kind() == json::Value::Kind::String ? v->as_string() : std::string();
}

std::optional<json::Value> parsed(const std::string& output) {
  auto value = json::parse(output);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// The process objects: an array, or a lone object as PowerShell prints a list of one.
std::vector<json::Value> process_list(const std::string& output) {
  auto value = parsed(output);
  if (!value) return {};
  if (value->kind() == json::Value::Kind::Array) return value->items();
  if (value->kind() == json::Value::Kind::Object) return {std::move(*value)};
  return {};
}

std::vector<AppSnapshot> top_ten(const AppTallies& tallies) {
  auto apps = collect_app_snapshots(tallies, kCo2MgPerMbDay);
  std::stable_sort(apps.begin(), apps.end(), [](const AppSnapshot& a, const AppSnapshot& b) {
    return a.memory_mb > b.memory_mb;
  });
  if (apps.size() > 10) apps.resize(10);
  return apps;
}

constexpr double kKbPerGb = 1'048'576.0;

bool has_numbers(const std::string& output, std::initializer_list<std::string_view> keys) {
  const auto value = parsed(output);
  if (!value || value->kind() != json::Value::Kind::Object) return false;
  return std::all_of(keys.begin(), keys.end(), [&](std::string_view key) {
    const json::Value* v = value->find(key);
    return v != nullptr && v->is_number();
  });
}

bool memory_readable(const std::string& output) {
  return has_numbers(output, {"TotalVisibleMemorySize", "FreePhysicalMemory"});
}

bool hours_readable(const std::string& output) {
  return has_numbers(output, {"TodayHours"});
}

bool processes_readable(const std::string& output) {
  const auto value = parsed(output);
  return value &&
         (value->kind() == json::Value::Kind::Array || value->kind() == json::Value::Kind::Object);
}

}  // namespace

std::vector<AppSnapshot> collect_app_snapshots(const AppTallies& tallies, double co2_factor) {
  std::vector<AppSnapshot> apps;
  apps.reserve(tallies.size());
  for (const auto& [name, tally] : tallies) {
    apps.push_back(AppSnapshot{name, tally.product_name, metrics::round_to(tally.memory_mb, 1),
                               metrics::round_to(tally.cpu_seconds, 1),
                               metrics::round_to(tally.memory_mb * co2_factor, 1), tally.count});
  }
  return apps;
}

std::string rfc3339_local(std::chrono::system_clock::time_point at, const core::Clock& clock) {
  return core::rfc3339(at, clock.utc_offset_at(std::chrono::floor<std::chrono::seconds>(at)));
}

DailySnapshot build_daily_snapshot(const SnapshotQueries& answers, const core::Clock& clock) {
  const auto memory = parsed(answers.memory);
  const double total_kb = number_at(memory ? &*memory : nullptr, "TotalVisibleMemorySize");
  const double free_kb = number_at(memory ? &*memory : nullptr, "FreePhysicalMemory");
  const auto hours_answer = parsed(answers.hours);
  const double hours = number_at(hours_answer ? &*hours_answer : nullptr, "TodayHours");

  AppTallies windowed, background;
  double all_memory_mb = 0;
  for (const auto& process : process_list(answers.processes)) {
    const double memory_mb = number_at(&process, "MemoryMB");
    all_memory_mb += memory_mb;
    const json::Value* has_window = process.find("HasWindow");
    const bool windowed_process = has_window != nullptr &&
                                  has_window->kind() == json::Value::Kind::Bool &&
                                  has_window->as_bool();
    const std::string product = text_at(process, "ProductName");
    auto& tallies = windowed_process ? windowed : background;
    auto [it, added] = tallies.try_emplace(text_at(process, "Name"), AppTally{product});
    AppTally& tally = it->second;
    tally.memory_mb += memory_mb;
    tally.cpu_seconds += number_at(&process, "CpuSeconds");
    if (tally.product_name.empty() && !product.empty()) tally.product_name = product;
    ++tally.count;
  }

  const auto now = clock.now_utc();
  DailySnapshot day;
  day.date = clock.local_at(std::chrono::floor<std::chrono::seconds>(now)).date_text();
  // Figures that contradict each other (free above total, a clock turned back past the boot)
  // count as nothing rather than as less than nothing.
  day.uptime_hours = metrics::round_to(std::clamp(hours, 0.0, 24.0), 2);
  day.total_memory_gb = metrics::round_to(std::max(total_kb, 0.0) / kKbPerGb, 2);
  day.used_memory_gb = metrics::round_to(std::max(total_kb - free_kb, 0.0) / kKbPerGb, 2);
  day.top_apps = top_ten(windowed);
  day.top_background = top_ten(background);
  day.total_co2_grams = metrics::round_to(all_memory_mb * kCo2MgPerMbDay / 1000.0, 2);
  day.snapshot_time = rfc3339_local(now, clock);
  return day;
}

std::expected<std::string, std::string> write_daily_snapshot() {
  SnapshotQueries answers;
  const struct {
    std::string_view script;
    std::string_view failure;
    bool (*readable)(const std::string&);
    std::string* into;
  } queries[] = {
      {kMemoryScript, "Failed to get memory info: ", memory_readable, &answers.memory},
      {kHoursScript, "Failed to get uptime: ", hours_readable, &answers.hours},
      {kProcessesScript, "Failed to get processes: ", processes_readable, &answers.processes},
  };
  for (const auto& query : queries) {
    auto output = platform::run_powershell_query(query.script);
    if (!output) return std::unexpected(std::string(query.failure) + output.error());
    // A day saved from no reading would be a day of zeros that the backfill then skips.
    if (output->empty())
      return std::unexpected(std::string(query.failure) + "PowerShell printed nothing");
    if (!query.readable(*output))
      return std::unexpected(std::string(query.failure) + "PowerShell printed no readable answer");
    *query.into = std::move(*output);
  }
  const DailySnapshot day = build_daily_snapshot(answers, core::clock());
  const auto folder = snapshots_dir();
  if (!folder) return std::unexpected(folder.error());
  if (auto written = write_snapshot_file(*folder, day); !written)
    return std::unexpected(written.error());
  return "Snapshot saved for " + day.date;
}

}  // namespace tovra::device
