#include "apps/processes.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "apps/friendly_name.hpp"
#include "apps/program_safety.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "metrics/rounding.hpp"
#include "platform/child_process.hpp"
#include "platform/console_text.hpp"
#include "platform/process_runners.hpp"
#include "platform/this_process.hpp"
#include "platform/windows_tools.hpp"

namespace tovra::apps {
namespace {

// Objects of this tree write their keys in byte order.
using SortedJson = nlohmann::json;

constexpr double kBytesPerMb = 1048576.0;

constexpr std::string_view kDetailedScript = R"ps(
Get-Process | Where-Object { $_.WorkingSet64 -gt 10MB } | ForEach-Object {
  $p = $_
  $company = $null
  $description = $null
  try {
    $info = $p.MainModule.FileVersionInfo
    $company = $info.CompanyName
    $description = $info.FileDescription
  } catch {}
  $cpu = 0
  if ($p.CPU) { $cpu = [math]::Round($p.CPU, 1) }
  [PSCustomObject]@{
    Name = $p.ProcessName
    Id = $p.Id
    MemoryMB = [math]::Round($p.WorkingSet64 / 1MB, 1)
    CpuSeconds = $cpu
    HasWindow = ($p.MainWindowTitle -ne '')
    WindowTitle = $p.MainWindowTitle
    Path = $p.Path
    Company = $company
    ProductName = $description
  }
} | ConvertTo-Json -Compress
)ps";

constexpr std::string_view kRunningScript = R"ps(
Get-Process | Sort-Object WorkingSet64 -Descending | Select-Object -First 30 |
  Select-Object Name, Id,
    @{Name='MemoryMB'; Expression={[math]::Round($_.WorkingSet64 / 1MB, 1)}},
    @{Name='CpuSeconds'; Expression={[math]::Round($_.CPU, 1)}},
    Path |
  ConvertTo-Json -Compress
)ps";

double memory_key(const SortedJson& row) {
  const auto it = row.find("memory_mb");
  if (it == row.end() || !it->is_number()) return 0;
  const double mb = it->get<double>();
  return std::isnan(mb) ? 0 : mb;
}

SortedJson live_process_row(const platform::ProcessInfo& p) {
  SortedJson row = SortedJson::object();
  row["cpu_percent"] = json::number(metrics::round_to(static_cast<double>(p.cpu_usage), 1));
  row["disk_read_bytes"] = p.disk_read_bytes;
  row["disk_write_bytes"] = p.disk_written_bytes;
  row["memory_mb"] =
      json::number(metrics::round_to(static_cast<double>(p.memory_bytes) / kBytesPerMb, 1));
  row["name"] = text::decode_utf8_lossy(p.name);
  row["pid"] = p.pid;
  row["run_time_seconds"] = p.run_time_seconds;
  row["status"] = p.status;
  return row;
}

std::string dump(const SortedJson& value) {
  return value.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

std::string text_member(const json::Ordered& object, std::string_view key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The "Id" of each object of a script's JSON array (or single object).
std::vector<std::uint32_t> listed_ids(const json::Ordered& rows);

bool is_own_row(const json::Ordered& row, const ProcessIds& own) {
  const auto ids = listed_ids(row);
  return !ids.empty() && own.contains(ids.front());
}

std::vector<std::uint32_t> listed_ids(const json::Ordered& rows) {
  std::vector<std::uint32_t> ids;
  const auto add = [&](const json::Ordered& row) {
    if (!row.is_object()) return;
    const auto it = row.find("Id");
    if (it != row.end() && it->is_number_unsigned() && it->get<std::uint64_t>() <= UINT32_MAX)
      ids.push_back(static_cast<std::uint32_t>(it->get<std::uint64_t>()));
  };
  if (rows.is_array()) {
    for (const auto& row : rows) add(row);
  } else {
    add(rows);
  }
  return ids;
}

struct ToolRun {
  platform::ChildResult child;
  std::string output;  // standard output, decoded and trimmed
};

std::expected<ToolRun, std::string> run_tool(std::string_view name,
                                             std::span<const std::string> args,
                                             bool capture_stderr = false) {
  const auto path = platform::find_windows_tool(name);
  if (!path) return std::unexpected(std::string(name) + " not found");
  ToolRun run;
  platform::ChildOptions options;
  options.capture_stderr = capture_stderr;
  run.child = platform::run_child(*path, args, options);
  if (!run.child.started) return std::unexpected(run.child.start_error);
  run.output =
      std::string(text::trim_unicode_whitespace(text::decode_utf8_lossy(run.child.stdout_bytes)));
  return run;
}

std::expected<std::string, std::string> run_script(std::string_view script) {
  const auto args = platform::powershell_script_args(script);
  auto run = run_tool("powershell", args);
  if (!run) return std::unexpected(run.error());
  return std::move(run->output);
}

std::mutex listed_mutex;
std::array<std::vector<std::uint32_t>, static_cast<std::size_t>(ProcessListing::Agent) + 1>
    listed_by_kind;

}  // namespace

ProcessIds own_process_ids(std::span<const platform::ProcessInfo> processes, std::uint32_t self) {
  std::unordered_map<std::uint32_t, const platform::ProcessInfo*> by_pid;
  std::unordered_multimap<std::uint32_t, const platform::ProcessInfo*> children;
  for (const auto& p : processes) {
    by_pid.emplace(p.pid, &p);
    if (p.parent_pid && *p.parent_pid != p.pid) children.emplace(*p.parent_pid, &p);
  }
  ProcessIds own{self};
  std::deque<std::uint32_t> parents{self};
  while (!parents.empty()) {
    const std::uint32_t parent = parents.front();
    parents.pop_front();
    const auto found = by_pid.find(parent);
    const std::uint64_t parent_age = found != by_pid.end()
                                         ? found->second->run_time_seconds
                                         : std::numeric_limits<std::uint64_t>::max();
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      const auto& child = *it->second;
      if (child.run_time_seconds <= parent_age && own.insert(child.pid).second)
        parents.push_back(child.pid);
    }
  }
  return own;
}

ProcessIds own_process_ids() {
  platform::SystemInfo info;
  info.refresh_processes();
  return own_process_ids(info.processes(), platform::current_process_id());
}

std::string live_process_list_json(std::span<const platform::ProcessInfo> processes) {
  return live_process_list_json(processes, platform::current_process_id());
}

std::string live_process_list_json(std::span<const platform::ProcessInfo> processes,
                                   std::uint32_t self) {
  const ProcessIds own = own_process_ids(processes, self);
  std::vector<SortedJson> rows;
  rows.reserve(processes.size());
  for (const auto& p : processes)
    if (!own.contains(p.pid)) rows.push_back(live_process_row(p));
  std::stable_sort(rows.begin(), rows.end(), [](const SortedJson& a, const SortedJson& b) {
    return memory_key(a) > memory_key(b);
  });
  if (rows.size() > kLiveProcessLimit) rows.resize(kLiveProcessLimit);
  std::vector<std::uint32_t> pids;
  for (const auto& row : rows) pids.push_back(row["pid"].get<std::uint32_t>());
  remember_listed_pids(ProcessListing::Live, std::move(pids));
  return dump(SortedJson(std::move(rows)));
}

std::string read_live_processes(const platform::SystemInfoSource& source, core::Sleeper& sleeper) {
  platform::SystemInfo info(source);
  info.refresh_memory();
  info.refresh_cpu_all();
  info.refresh_processes();
  sleeper.sleep_for(std::chrono::milliseconds(500));
  info.refresh_cpu_usage();
  info.refresh_processes();
  return live_process_list_json(info.processes());
}

std::string read_live_processes() {
  core::RealSleeper sleeper;
  return read_live_processes(platform::SystemInfoSource(), sleeper);
}

std::expected<std::string, std::string> rewrite_detailed_processes(std::string_view output,
                                                                   const ProcessIds& own) {
  if (output.empty()) {
    remember_listed_pids(ProcessListing::Detailed, {});
    return std::string("[]");
  }
  auto parsed = json::parse_ordered(output);
  if (!parsed) return std::string(output);
  json::Ordered rows = parsed->is_array() ? std::move(*parsed) : json::Ordered::array({*parsed});
  // Nothing of this program is offered for ending.
  if (!own.empty()) {
    json::Ordered kept = json::Ordered::array();
    for (auto& row : rows)
      if (!is_own_row(row, own)) kept.push_back(std::move(row));
    rows = std::move(kept);
  }
  for (auto& row : rows) {
    if (!row.is_object()) continue;
    const auto name = text_member(row, "Name");
    const auto path = text_member(row, "Path");
    const auto description = text_member(row, "ProductName");
    const auto trimmed = std::string(text::trim_unicode_whitespace(description));
    const auto display = trimmed.empty() ? friendly_app_name(name, path) : trimmed;
    row["DisplayName"] = display;
    row["Safety"] = classify_entry_safety(name, display, path, "");
  }
  remember_listed_pids(ProcessListing::Detailed, listed_ids(rows));
  try {
    return json::dump_compact_sorted(rows);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Failed to serialize processes: ") + e.what());
  }
}

std::expected<std::string, std::string> read_detailed_processes() {
  auto output = run_script(kDetailedScript);
  if (!output) return std::unexpected("Failed to get detailed processes: " + output.error());
  return rewrite_detailed_processes(*output, own_process_ids());
}

std::expected<std::string, std::string> read_running_processes() {
  auto output = run_script(kRunningScript);
  if (!output) return std::unexpected("Failed to get processes: " + output.error());
  // Answered as printed; only its ids are taken, so that a row shown can be ended.
  auto parsed = json::parse_ordered(*output);
  auto ids = parsed ? listed_ids(*parsed) : std::vector<std::uint32_t>();
  const ProcessIds own = own_process_ids();
  std::erase_if(ids, [&](std::uint32_t id) { return own.contains(id); });
  remember_listed_pids(ProcessListing::Running, std::move(ids));
  return std::move(*output);
}

std::string_view detailed_processes_script() {
  return kDetailedScript;
}

std::string_view running_processes_script() {
  return kRunningScript;
}

void remember_listed_pids(ProcessListing listing, std::vector<std::uint32_t> pids) {
  const std::lock_guard lock(listed_mutex);
  listed_by_kind[static_cast<std::size_t>(listing)] = std::move(pids);
}

bool is_listed_pid(std::uint32_t pid) {
  const std::lock_guard lock(listed_mutex);
  return std::any_of(listed_by_kind.begin(), listed_by_kind.end(), [&](const auto& pids) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
  });
}

std::expected<std::string, std::string> terminate_process(std::uint32_t pid) {
  const auto refused = [&](std::string_view why) {
    return std::unexpected("Failed to kill process " + std::to_string(pid) + ": " +
                           std::string(why));
  };
  if (pid == platform::current_process_id()) return refused("Tovra does not end itself");
  if (!is_listed_pid(pid)) return refused("not in the latest process list");
  const std::array<std::string, 3> args{"/F", "/PID", std::to_string(pid)};
  auto run = run_tool("taskkill", args, /*capture_stderr=*/true);
  if (!run) return std::unexpected("Failed to run taskkill: " + run.error());
  if (run->child.exit_code == 0)
    return "Process " + std::to_string(pid) + " terminated successfully";
  auto error = std::string(
      text::trim_unicode_whitespace(platform::text_from_console_output(run->child.stderr_bytes)));
  if (run->child.timed_out) error = "taskkill did not finish in time";
  return refused(error);
}

}  // namespace tovra::apps
