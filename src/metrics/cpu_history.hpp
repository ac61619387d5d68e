#pragma once
// How many seconds of processor time each process used in each 5 s interval of roughly the last
// minute. A thread of its own takes the samples once the applications page asks for them; the
// installed-apps list reads the sums and the length of the window they cover.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/clock.hpp"
#include "platform/system_info.hpp"

namespace tovra::metrics {

using MonotonicInstant = std::chrono::steady_clock::time_point;

struct CpuHistorySample {
  double cpu_seconds = 0;  // used during the interval that ended at `taken_at`
  MonotonicInstant taken_at;
  bool operator==(const CpuHistorySample&) const = default;
};

// One process's new sample of a pass.
struct PidSample {
  std::uint32_t pid = 0;
  CpuHistorySample sample;
};

inline constexpr std::size_t kCpuHistoryDepth = 12;
inline constexpr std::chrono::seconds kCpuHistoryMaxAge{60};
inline constexpr std::chrono::seconds kCpuHistoryPeriod{5};

// The samples of every process behind one lock.
class CpuHistory {
 public:
  // The sampler's first refresh is done: the window starts growing from here.
  void mark_started(MonotonicInstant at);

  // One pass: appends each sample to its process's queue (the oldest leaves a full queue), then
  // drops every process that is not running and has no sample within the maximum age of `now`.
  void record_pass(const std::vector<PidSample>& samples,
                   const std::unordered_set<std::uint32_t>& running, MonotonicInstant now);

  // Per process, the CPU seconds of its samples at most 60 s old (60 s itself included);
  // processes whose sum is not above 0 are left out.
  std::map<std::uint32_t, double> recent_cpu_seconds_by_pid(MonotonicInstant now) const;
  // Seconds since the start, at most 60; 0 before the start.
  double window_seconds(MonotonicInstant now) const;

  // A copy of one process's queue, oldest first; empty when the process has no entry.
  std::vector<CpuHistorySample> samples_of(std::uint32_t pid) const;
  bool has_entry(std::uint32_t pid) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::deque<CpuHistorySample>> samples_by_pid_;
  std::optional<MonotonicInstant> started_at_;
};

// The process-wide history, created on first use.
CpuHistory& cpu_history();

// The samples of one pass over a refreshed process list: `elapsed_seconds` × usage ÷ 100 for each
// process above 0 %; `running` receives every listed id.
std::vector<PidSample> cpu_history_samples(const std::vector<platform::ProcessInfo>& processes,
                                           double elapsed_seconds, MonotonicInstant now,
                                           std::unordered_set<std::uint32_t>& running);

// The sampler's body: refreshes `source`'s process list every 5 s (sleeping through `sleeper`,
// reading time from the clock seam) and records each pass into `history`. Runs until the sleeper
// throws.
void cpu_history_sampling(CpuHistory& history, const platform::SystemInfoSource& source,
                          core::Sleeper& sleeper);

// Starts the thread "tovra-cpu-history" on the live system, once per process; true for the call
// that started it. A thread the system refuses to start is not retried.
bool start_cpu_history_sampler();

// The readers of the process-wide history, at the clock seam's monotonic now.
std::map<std::uint32_t, double> recent_cpu_seconds_by_pid();
double cpu_history_window_seconds();

}  // namespace tovra::metrics
