#pragma once
// The machine as the metrics see it: processors and their use, memory, disks, network counters,
// temperature sensors, processes and uptime. Use figures are differences between two refreshes of
// the same object, so an object is kept from one refresh to the next.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovra::platform {

// Where the service reads the machine: the live system by default, a fixture tree in tests.
class SystemInfoSource {
 public:
  SystemInfoSource() = default;
  explicit SystemInfoSource(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_ = "/";
};

struct LogicalProcessor {
  std::string name;   // "cpu0", "cpu1", ...
  std::string brand;  // the model text; empty until the brand texts are read
  float usage = 0;    // percent over the time since the previous refresh
};

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::optional<std::uint32_t> parent_pid;
  std::string name;
  std::optional<std::filesystem::path> exe_path;  // absent when the system does not tell us
  std::uint64_t memory_bytes = 0;                 // resident set
  // Percent of one logical processor over the time since the previous refresh, so a process
  // keeping two processors busy reads 200.
  float cpu_usage = 0;
  std::uint64_t disk_read_bytes = 0;     // since the previous refresh
  std::uint64_t disk_written_bytes = 0;  // since the previous refresh
  std::uint64_t run_time_seconds = 0;
  // The scheduling state: "Run", "Sleep", "Idle", "Stop", "Zombie", "Tracing", "Dead", "Wakekill",
  // "Waking", "Parked", "LockBlocked", "UninterruptibleDiskSleep", or "Unknown(<code>)".
  std::string status = "Unknown(0)";
};

class SystemInfo {
 public:
  explicit SystemInfo(SystemInfoSource source = {});
  ~SystemInfo();
  SystemInfo(SystemInfo&&) noexcept;
  SystemInfo& operator=(SystemInfo&&) noexcept;

  const SystemInfoSource& source() const;

  // Reads the processors' time counters only: the cheap refresh a sampler makes every pass.
  void refresh_cpu_usage();
  // The counters plus the brand texts.
  void refresh_cpu_all();
  void refresh_memory();
  // Re-reads every process; processes that have ended leave the list.
  void refresh_processes();

  // All logical processors together, percent, over the time since the previous refresh.
  float global_cpu_usage() const;
  const std::vector<LogicalProcessor>& cpus() const;
  // Read at each call; absent when the system does not say.
  std::optional<std::size_t> physical_core_count() const;
  std::uint64_t total_memory_bytes() const;
  std::uint64_t available_memory_bytes() const;
  const std::vector<ProcessInfo>& processes() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct DiskInfo {
  std::string name;         // the device
  std::string mount_point;  // as the system names it (not prefixed by the source's root)
  std::string file_system;
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;  // what an ordinary user may still write
  // All unused space, with what the file system keeps back for the system: used space is the
  // total less this, as the system's own tools count it.
  std::uint64_t free_bytes = 0;
};

// Mounted storage with its space; pseudo and in-memory file systems are left out.
std::vector<DiskInfo> list_disks(const SystemInfoSource& source = {});

struct NetworkInterface {
  std::string name;
  std::uint64_t received_bytes = 0;  // totals at the last refresh
  std::uint64_t transmitted_bytes = 0;
  std::uint64_t previous_received_bytes = 0;  // totals at the refresh before
  std::uint64_t previous_transmitted_bytes = 0;
};

// The network interfaces with their byte counters; loopback interfaces are not listed.
class NetworkInterfaces {
 public:
  // Reads the counters at once; a new interface starts with previous totals equal to its current.
  explicit NetworkInterfaces(SystemInfoSource source = {});
  // Moves the last totals into the previous ones and reads new ones; interfaces that are gone
  // leave the list.
  void refresh();
  const std::vector<NetworkInterface>& list() const { return list_; }

 private:
  SystemInfoSource source_;
  std::vector<NetworkInterface> list_;
  std::vector<std::string> not_listed_;  // names already found to be loopback
};

struct ComponentTemperature {
  std::string label;
  float temperature_c = 0;
  float max_c = 0;  // the highest reading this list has seen: the current one for a fresh list
  std::optional<float> critical_c;
};

// The temperature sensors, read once: every hwmon sensor ("<device> <sensor label>"), or the
// thermal zones (by their type) when hwmon has none.
std::vector<ComponentTemperature> list_components(const SystemInfoSource& source = {});

// Whole seconds since the system started; absent when it cannot be read.
std::optional<std::uint64_t> uptime_seconds(const SystemInfoSource& source = {});

}  // namespace tovra::platform
