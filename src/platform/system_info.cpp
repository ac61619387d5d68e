// Use figures from two readings of the machine, whichever reader took them.
#include "platform/system_info.hpp"

#include <algorithm>
#include <unordered_map>

namespace tovra::platform {
namespace {

// Keeps a cumulative counter that went backwards from wrapping to a huge unsigned difference; it
// counts as no progress.
std::uint64_t minus_or_zero(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

// Busy share of the total time passed, in percent: busy going from 100 to 150 while total goes
// from 400 to 600 is 50 of 200, so 25. `unchanged` is the figure to keep when no time passed.
float usage_between(const ProcessorTimes& before, const ProcessorTimes& now, float unchanged) {
  // Counters that went backwards (a restored virtual machine) say nothing of this interval.
  if (now.total < before.total) return 0.0f;
  const std::uint64_t total = now.total - before.total;
  if (total == 0) return unchanged;  // refreshed twice within one tick
  // Capped at the total, so the result stays within 0 to 100 even when the two counters disagree.
  const std::uint64_t busy = std::min(minus_or_zero(now.busy, before.busy), total);
  return static_cast<float>(static_cast<double>(busy) / static_cast<double>(total) * 100.0);
}

struct ProcessCounters {
  std::uint64_t start_mark = 0;
  std::uint64_t cpu_time = 0;
  std::uint64_t read_bytes = 0;
  std::uint64_t written_bytes = 0;
};

}  // namespace

SystemInfoSource::SystemInfoSource() : reader_(live_system_reader()) {}
SystemInfoSource::SystemInfoSource(const std::filesystem::path& root)
    : reader_(proc_tree_reader(root)) {}
SystemInfoSource::SystemInfoSource(std::shared_ptr<SystemReader> reader)
    : reader_(std::move(reader)) {}

struct SystemInfo::State {
  SystemInfoSource source;
  std::optional<ProcessorTimes> global_before;
  float global_usage = 0;
  std::vector<LogicalProcessor> cpus;
  std::vector<std::optional<ProcessorTimes>> cpus_before;  // parallel to `cpus`
  std::uint64_t memory_total = 0;
  std::uint64_t memory_available = 0;
  std::vector<ProcessInfo> processes;
  std::unordered_map<std::uint32_t, ProcessCounters> processes_before;
  // Kept apart from `global_before`, so that processor refreshes in between do not shorten the
  // interval the process figures are measured over.
  std::optional<ProcessorTimes> processes_times_before;  // machine times at the last refresh
};

SystemInfo::SystemInfo(SystemInfoSource source) : state_(std::make_unique<State>()) {
  state_->source = std::move(source);
}
// Defined here, where State is complete, because unique_ptr must be able to delete it. A
// moved-from object has no State, so its methods must not be called until it is assigned again.
SystemInfo::~SystemInfo() = default;
SystemInfo::SystemInfo(SystemInfo&&) noexcept = default;
SystemInfo& SystemInfo::operator=(SystemInfo&&) noexcept = default;

const SystemInfoSource& SystemInfo::source() const {
  return state_->source;
}

void SystemInfo::refresh_cpu_usage() {
  auto& s = *state_;
  const auto reading = s.source.reader().processor_times();
  // Without a machine reading both the last figure and its baseline stay, so the next reading that
  // has one is measured over the longer interval.
  if (reading.machine) {
    s.global_usage =
        s.global_before ? usage_between(*s.global_before, *reading.machine, s.global_usage) : 0.0f;
    s.global_before = reading.machine;
  }
  std::vector<LogicalProcessor> cpus;
  std::vector<std::optional<ProcessorTimes>> before;
  for (const auto& [name, times] : reading.each) {
    // Processors can come and go; match them by name.
    LogicalProcessor cpu{name, {}, 0.0f};
    for (std::size_t i = 0; i < s.cpus.size(); ++i) {
      if (s.cpus[i].name != name) continue;
      // The list is rebuilt at each refresh, so the brand is carried over; otherwise a
      // counters-only refresh would clear it.
      cpu.brand = s.cpus[i].brand;
      if (s.cpus_before[i]) cpu.usage = usage_between(*s.cpus_before[i], times, s.cpus[i].usage);
      break;
    }
    cpus.push_back(std::move(cpu));
    before.push_back(times);
  }
  // Replaced together, since the loop above uses one index for both.
  s.cpus = std::move(cpus);
  s.cpus_before = std::move(before);
}

void SystemInfo::refresh_cpu_all() {
  // Must come first: it rebuilds the list that the brands are then written into.
  refresh_cpu_usage();
  const auto brands = state_->source.reader().processor_brands();
  const auto brand_of = [&](std::string_view name) -> const std::string* {
    for (const auto& [cpu, brand] : brands)
      if (cpu == name) return &brand;
    return nullptr;
  };
  const std::string* first = brand_of("cpu0");
  for (auto& cpu : state_->cpus) {
    const std::string* brand = brand_of(cpu.name);
    cpu.brand = brand ? *brand : first ? *first : std::string();
  }
}

void SystemInfo::refresh_memory() {
  const auto memory = state_->source.reader().memory();
  state_->memory_total = memory.total_bytes;
  state_->memory_available = memory.available_bytes;
}

void SystemInfo::refresh_processes() {
  auto& s = *state_;
  auto& reader = s.source.reader();
  const auto times = reader.processor_times();
  const std::size_t logical = times.each.size();
  // Time of one processor that passed since the last refresh.
  double elapsed = 0;
  // The machine total adds up all processors, so it is divided by their number: with 4 of them and
  // a total up by 800, `elapsed` is 200. It stays 0 on the first refresh or when either machine
  // reading is absent, and processor use is then not worked out.
  if (times.machine && s.processes_times_before && logical > 0)
    elapsed =
        static_cast<double>(minus_or_zero(times.machine->total, s.processes_times_before->total)) /
        static_cast<double>(logical);

  std::vector<ProcessInfo> list;
  std::unordered_map<std::uint32_t, ProcessCounters> counters;
  for (auto& reading : reader.processes()) {
    ProcessInfo p = std::move(reading.info);
    const ProcessCounters now{reading.start_mark, reading.cpu_time, reading.read_bytes,
                              reading.written_bytes};
    // A reused id has another start: that is a new process.
    const auto before = s.processes_before.find(p.pid);
    // An id seen for the first time, or with another start mark, gets no differences and keeps the
    // figures the reader gave it.
    if (before != s.processes_before.end() && before->second.start_mark == now.start_mark) {
      if (elapsed > 0) {
        // With 300 used over an `elapsed` of 200 the process reads 150, and 4 processors cap it at
        // 400. The process counters are read after the processor times, so a busy process can seem
        // to have used more than the interval held.
        const double used =
            static_cast<double>(minus_or_zero(now.cpu_time, before->second.cpu_time));
        const double limit = 100.0 * static_cast<double>(logical);
        p.cpu_usage = static_cast<float>(std::min(used / elapsed * 100.0, limit));
      }
      // Needs no elapsed time, so the disk figures are set even when processor use cannot be.
      p.disk_read_bytes = minus_or_zero(now.read_bytes, before->second.read_bytes);
      p.disk_written_bytes = minus_or_zero(now.written_bytes, before->second.written_bytes);
    }
    counters.emplace(p.pid, now);
    list.push_back(std::move(p));
  }
  std::sort(list.begin(), list.end(),
            [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  s.processes = std::move(list);
  // Replaced whole rather than merged, so ended processes drop out and cannot serve as a baseline
  // later.
  s.processes_before = std::move(counters);
  s.processes_times_before = times.machine;
}

float SystemInfo::global_cpu_usage() const {
  return state_->global_usage;
}

const std::vector<LogicalProcessor>& SystemInfo::cpus() const {
  return state_->cpus;
}

// Uses the names from the last processor refresh, or reads them afresh when there are none, so the
// two queries below work before any refresh. That reading is not stored, so it sets no baseline
// for the use figures.
std::vector<std::string> SystemInfo::processor_names() const {
  std::vector<std::string> names;
  for (const auto& cpu : state_->cpus) names.push_back(cpu.name);
  if (names.empty())
    for (auto& [name, times] : state_->source.reader().processor_times().each)
      names.push_back(std::move(name));
  return names;
}

std::optional<std::size_t> SystemInfo::physical_core_count() const {
  return state_->source.reader().physical_core_count(processor_names());
}

std::vector<std::string> SystemInfo::efficiency_processors() const {
  return state_->source.reader().efficiency_processors(processor_names());
}

std::uint64_t SystemInfo::total_memory_bytes() const {
  return state_->memory_total;
}

std::uint64_t SystemInfo::available_memory_bytes() const {
  return state_->memory_available;
}

const std::vector<ProcessInfo>& SystemInfo::processes() const {
  return state_->processes;
}

std::vector<DiskInfo> list_disks(const SystemInfoSource& source) {
  return source.reader().disks();
}

NetworkInterfaces::NetworkInterfaces(SystemInfoSource source) : source_(std::move(source)) {
  refresh();
}

void NetworkInterfaces::refresh() {
  std::vector<NetworkInterface> now;
  auto& reader = source_.reader();
  for (const auto& reading : reader.interfaces()) {
    const auto& name = reading.name;
    if (std::find(not_listed_.begin(), not_listed_.end(), name) != not_listed_.end()) continue;
    const auto rx = reading.received_bytes;
    const auto tx = reading.transmitted_bytes;
    const auto existing = std::find_if(list_.begin(), list_.end(),
                                       [&](const NetworkInterface& i) { return i.name == name; });
    if (existing == list_.end()) {
      // Loopback traffic never leaves the machine; checked once per interface name.
      if (reader.is_loopback(name)) {
        not_listed_.push_back(name);
        continue;
      }
      now.push_back({name, rx, tx, rx, tx});
    } else {
      // The totals held until now become the previous ones. `existing` points into `list_`, so the
      // list is replaced only after the loop; names missing from this reading drop out with it.
      now.push_back({name, rx, tx, existing->received_bytes, existing->transmitted_bytes});
    }
  }
  list_ = std::move(now);
}

std::vector<ComponentTemperature> list_components(const SystemInfoSource& source) {
  return source.reader().components();
}

float thermal_zone_celsius(std::uint32_t tenths_of_kelvin) {
  // Integer division drops the tenth before the subtraction: 2985 becomes 298, which gives 24.85.
  return static_cast<float>(static_cast<double>(tenths_of_kelvin / 10) - 273.15);
}

std::optional<std::uint64_t> uptime_seconds(const SystemInfoSource& source) {
  return source.reader().uptime_seconds();
}

}  // namespace tovra::platform
