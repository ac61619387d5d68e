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
#include <utility>
#include <vector>

namespace tovra::platform {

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

struct NetworkInterface {
  std::string name;
  std::uint64_t received_bytes = 0;  // totals at the last refresh
  std::uint64_t transmitted_bytes = 0;
  std::uint64_t previous_received_bytes = 0;  // totals at the refresh before
  std::uint64_t previous_transmitted_bytes = 0;
};

struct ComponentTemperature {
  std::string label;
  float temperature_c = 0;
  float max_c = 0;  // the highest reading this list has seen: the current one for a fresh list
  std::optional<float> critical_c;
};

// What a backend reads of the machine at one moment. SystemInfo and NetworkInterfaces turn two
// readings into use figures, so every backend, and every fake a test injects, is counted alike.
struct ProcessorTimes {
  std::uint64_t busy = 0;   // in the reader's own time unit
  std::uint64_t total = 0;  // busy and idle
};

struct ProcessorTimesReading {
  std::optional<ProcessorTimes> machine;                     // all processors together
  std::vector<std::pair<std::string, ProcessorTimes>> each;  // by processor name, in order
};

struct MemoryReading {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};

struct ProcessReading {
  ProcessInfo info;              // its use figures left at zero
  std::uint64_t start_mark = 0;  // differs for a later process that gets the same id
  std::uint64_t cpu_time = 0;    // cumulative, in the unit of the processor times
  std::uint64_t read_bytes = 0;  // cumulative
  std::uint64_t written_bytes = 0;
};

struct InterfaceReading {
  std::string name;
  std::uint64_t received_bytes = 0;  // totals
  std::uint64_t transmitted_bytes = 0;
};

class SystemReader {
 public:
  virtual ~SystemReader() = default;
  virtual ProcessorTimesReading processor_times() = 0;
  // Brand texts by processor name; a processor left out takes the brand of "cpu0".
  virtual std::vector<std::pair<std::string, std::string>> processor_brands() = 0;
  // Physical cores behind the named logical processors; none when the system does not say.
  virtual std::optional<std::size_t> physical_core_count(
      const std::vector<std::string>& processors) = 0;
  // Of the named logical processors, those on the efficiency cores of a processor that has cores
  // of two kinds; none when all its cores are alike or the system does not say.
  virtual std::vector<std::string> efficiency_processors(const std::vector<std::string>&) {
    return {};
  }
  // Zero figures when memory cannot be read.
  virtual MemoryReading memory() = 0;
  virtual std::vector<ProcessReading> processes() = 0;
  virtual std::vector<DiskInfo> disks() = 0;
  virtual std::vector<InterfaceReading> interfaces() = 0;
  // Asked once for each interface name the list has not seen yet.
  virtual bool is_loopback(const std::string& interface_name) = 0;
  virtual std::vector<ComponentTemperature> components() = 0;
  virtual std::optional<std::uint64_t> uptime_seconds() = 0;
};

// This backend's reader of the live machine.
std::shared_ptr<SystemReader> live_system_reader();
// The machine as /proc and /sys files under `root`, laid out as Linux lays them out: readable on
// any system, so tests can build a machine in a temporary folder.
std::shared_ptr<SystemReader> proc_tree_reader(const std::filesystem::path& root);

// Where the service reads the machine: the live system by default, a fixture tree or an injected
// reader in tests.
class SystemInfoSource {
 public:
  SystemInfoSource();
  explicit SystemInfoSource(const std::filesystem::path& root);
  explicit SystemInfoSource(std::shared_ptr<SystemReader> reader);
  SystemReader& reader() const { return *reader_; }

 private:
  std::shared_ptr<SystemReader> reader_;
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
  // Read at each call: the names of the logical processors on efficiency cores, none when the
  // processor's cores are all alike or the system does not say.
  std::vector<std::string> efficiency_processors() const;
  std::uint64_t total_memory_bytes() const;
  std::uint64_t available_memory_bytes() const;
  const std::vector<ProcessInfo>& processes() const;

 private:
  std::vector<std::string> processor_names() const;

  struct State;
  std::unique_ptr<State> state_;
};

// Mounted storage with its space; pseudo and in-memory file systems are left out.
std::vector<DiskInfo> list_disks(const SystemInfoSource& source = {});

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

// The temperature sensors, read once. From a /proc and /sys tree: every hwmon sensor ("<device>
// <sensor label>"), or the thermal zones (by their type) when hwmon has none. On Windows: at most
// the first ACPI thermal zone, labelled "Computer".
std::vector<ComponentTemperature> list_components(const SystemInfoSource& source = {});

// An ACPI thermal zone's reading (tenths of a kelvin) in degrees Celsius: the whole kelvins, the
// tenth dropped, less 273.15.
float thermal_zone_celsius(std::uint32_t tenths_of_kelvin);

// Whole seconds since the system started; absent when it cannot be read.
std::optional<std::uint64_t> uptime_seconds(const SystemInfoSource& source = {});

}  // namespace tovra::platform
