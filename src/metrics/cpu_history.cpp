#include "metrics/cpu_history.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "platform/this_process.hpp"

namespace tovra::metrics {
namespace {

using Duration = MonotonicInstant::duration;

Duration age(MonotonicInstant taken_at, MonotonicInstant now) {
  return std::max(now - taken_at, Duration::zero());
}

double seconds_between(MonotonicInstant earlier, MonotonicInstant later) {
  return std::chrono::duration<double>(age(earlier, later)).count();
}

}  // namespace

void CpuHistory::mark_started(MonotonicInstant at) {
  std::lock_guard lock(mutex_);
  started_at_ = at;
}

void CpuHistory::record_pass(const std::vector<PidSample>& samples,
                             const std::unordered_set<std::uint32_t>& running,
                             MonotonicInstant now) {
  std::lock_guard lock(mutex_);
  for (const auto& [pid, sample] : samples) {
    auto& queue = samples_by_pid_[pid];
    if (queue.size() >= kCpuHistoryDepth) queue.pop_front();
    queue.push_back(sample);
  }
  std::erase_if(samples_by_pid_, [&](const auto& entry) {
    const auto& [pid, queue] = entry;
    if (running.contains(pid)) return false;
    return queue.empty() || age(queue.back().taken_at, now) > kCpuHistoryMaxAge;
  });
}

std::map<std::uint32_t, double> CpuHistory::recent_cpu_seconds_by_pid(MonotonicInstant now) const {
  std::lock_guard lock(mutex_);
  std::map<std::uint32_t, double> out;
  for (const auto& [pid, queue] : samples_by_pid_) {
    double sum = 0;
    for (const auto& sample : queue)
      if (age(sample.taken_at, now) <= kCpuHistoryMaxAge) sum += sample.cpu_seconds;
    if (sum > 0) out.emplace(pid, sum);
  }
  return out;
}

double CpuHistory::window_seconds(MonotonicInstant now) const {
  std::lock_guard lock(mutex_);
  if (!started_at_) return 0;
  return std::min(seconds_between(*started_at_, now),
                  std::chrono::duration<double>(kCpuHistoryMaxAge).count());
}

std::vector<CpuHistorySample> CpuHistory::samples_of(std::uint32_t pid) const {
  std::lock_guard lock(mutex_);
  const auto it = samples_by_pid_.find(pid);
  if (it == samples_by_pid_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

bool CpuHistory::has_entry(std::uint32_t pid) const {
  std::lock_guard lock(mutex_);
  return samples_by_pid_.contains(pid);
}

CpuHistory& cpu_history() {
  // Never destroyed: the sampler thread is never joined and may outlive static destruction.
  static CpuHistory* history = new CpuHistory();
  return *history;
}

std::vector<PidSample> cpu_history_samples(const std::vector<platform::ProcessInfo>& processes,
                                           double elapsed_seconds, MonotonicInstant now,
                                           std::unordered_set<std::uint32_t>& running) {
  std::vector<PidSample> out;
  for (const auto& process : processes) {
    running.insert(process.pid);
    if (process.cpu_usage > 0.0f)
      out.push_back(
          {process.pid, {elapsed_seconds * static_cast<double>(process.cpu_usage) / 100.0, now}});
  }
  return out;
}

void cpu_history_sampling(CpuHistory& history, const platform::SystemInfoSource& source,
                          core::Sleeper& sleeper) {
  platform::SystemInfo info(source);
  info.refresh_processes();
  MonotonicInstant previous = core::clock().monotonic();
  history.mark_started(previous);
  for (;;) {
    sleeper.sleep_for(kCpuHistoryPeriod);
    const MonotonicInstant now = core::clock().monotonic();
    const double elapsed = seconds_between(previous, now);
    info.refresh_processes();
    std::unordered_set<std::uint32_t> running;
    const auto samples = cpu_history_samples(info.processes(), elapsed, now, running);
    history.record_pass(samples, running, now);
    previous = now;
  }
}

bool start_cpu_history_sampler() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return false;
  try {
    std::thread([] {
      platform::name_current_thread("tovra-cpu-history");
      core::RealSleeper sleeper;
      cpu_history_sampling(cpu_history(), platform::SystemInfoSource(), sleeper);
    }).detach();
  } catch (const std::system_error&) {
    // Not retried and not reported: the history stays empty.
  }
  return true;
}

std::map<std::uint32_t, double> recent_cpu_seconds_by_pid() {
  return cpu_history().recent_cpu_seconds_by_pid(core::clock().monotonic());
}

double cpu_history_window_seconds() {
  return cpu_history().window_seconds(core::clock().monotonic());
}

}  // namespace tovra::metrics
