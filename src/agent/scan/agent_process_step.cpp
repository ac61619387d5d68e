#include "agent/scan/agent_process_step.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "apps/friendly_name.hpp"
#include "apps/processes.hpp"
#include "core/text.hpp"
#include "core/text_case.hpp"
#include "metrics/cpu_profile.hpp"
#include "platform/this_process.hpp"

namespace tovra::agent {
namespace {

using namespace std::chrono_literals;

constexpr std::array<std::string_view, 7> kNeverReported = {
    "idle", "system", "dwm.exe", "app.exe", "tovra.exe", "svchost.exe", "explorer.exe"};

constexpr std::uint64_t kMinMemoryBytes = 105906176;  // 101 MiB
constexpr float kMinCpuPercent = 5.0f;
constexpr auto kReadingPause = 500ms;
constexpr double kHoursOfUse = 8.0;
constexpr std::uint64_t kBytesPerMib = 1048576;

// Image names carry no extension on some systems; "tovra" stands for "tovra.exe" there.
bool never_reported(const std::string& lower) {
  const bool bare = lower.find('.') == std::string::npos;
  return std::any_of(kNeverReported.begin(), kNeverReported.end(), [&](std::string_view name) {
    return name == lower || (bare && name == lower + ".exe");
  });
}

}  // namespace

std::string process_reason(float cpu_percent, std::uint64_t ram_mb) {
  // printf rounds the exact binary value, ties to even: the nearest one-decimal figure.
  char figure[64];
  std::snprintf(figure, sizeof figure, "%.1f", static_cast<double>(cpu_percent));
  return "Using " + std::string(figure) + "% CPU and " + std::to_string(ram_mb) +
         " MB RAM in background";
}

std::optional<AgentProcessCandidate> process_candidate(const platform::ProcessInfo& process,
                                                       float cpu_percent, double rated_watts,
                                                       double grid) {
  const std::string raw = text::decode_utf8_lossy(process.name);
  if (never_reported(text::to_lower(raw))) return std::nullopt;
  if (process.memory_bytes < kMinMemoryBytes || !(cpu_percent > kMinCpuPercent))
    return std::nullopt;
  AgentProcessCandidate c;
  c.watts = rated_watts * (static_cast<double>(cpu_percent) / 100.0);
  c.ram_mb = process.memory_bytes / kBytesPerMib;
  c.name = apps::friendly_app_name(raw, raw);
  if (c.name.empty()) c.name = raw;
  c.raw_name = raw;
  c.pid = process.pid;
  c.reason = process_reason(cpu_percent, c.ram_mb);
  c.cpu_percent = cpu_percent;
  c.co2_savings_g = ((c.watts * kHoursOfUse) * grid) / 1000.0;
  c.recommended_action = "Review and close if unused";
  return c;
}

std::vector<AgentProcessCandidate> scan_process_candidates(double grid,
                                                           const ProcessScanMachine& machine) {
  platform::SystemInfo info(machine.source);
  info.refresh_processes();
  if (machine.sleeper != nullptr)
    machine.sleeper->sleep_for(kReadingPause);
  else
    core::RealSleeper().sleep_for(kReadingPause);
  info.refresh_processes();
  info.refresh_cpu_usage();
  // The system counts a process's use per logical processor (two busy processors read 200);
  // the share of the whole processor is what the rated power stands for.
  const double processors = std::max<double>(1.0, static_cast<double>(info.cpus().size()));
  const double rated =
      machine.rated_watts ? *machine.rated_watts : metrics::detect_cpu_profile().cpu_tdp_watts;

  // This program's own processes (the webview's among them) are never offered for closing.
  const apps::ProcessIds own = apps::own_process_ids(
      info.processes(), machine.self_pid ? *machine.self_pid : platform::current_process_id());
  std::vector<AgentProcessCandidate> out;
  for (const auto& process : info.processes()) {
    if (own.contains(process.pid)) continue;
    const auto share = static_cast<float>(static_cast<double>(process.cpu_usage) / processors);
    if (auto c = process_candidate(process, share, rated, grid)) out.push_back(std::move(*c));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const AgentProcessCandidate& a, const AgentProcessCandidate& b) {
                     return a.cpu_percent > b.cpu_percent;
                   });
  // "Close" on a finding may end exactly the processes shown here.
  std::vector<std::uint32_t> pids;
  for (const auto& c : out) pids.push_back(c.pid);
  apps::remember_listed_pids(apps::ProcessListing::Agent, std::move(pids));
  return out;
}

}  // namespace tovra::agent
