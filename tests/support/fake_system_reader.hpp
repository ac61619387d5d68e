#pragma once
// A machine held in memory that a test changes between two refreshes, injected into the
// system-information service in place of the live one. Times count in whatever unit the test
// picks, as long as processors and processes share it.
#include <algorithm>
#include <map>
#include <memory>

#include "platform/system_info.hpp"

namespace tovra::testing {

class FakeSystemReader final : public platform::SystemReader {
 public:
  platform::ProcessorTimesReading times;
  std::vector<std::pair<std::string, std::string>> brands;
  std::optional<std::size_t> physical_cores;
  platform::MemoryReading memory_reading;
  std::map<std::uint32_t, platform::ProcessReading> process_table;
  std::vector<platform::DiskInfo> disk_list;
  std::vector<platform::InterfaceReading> interface_list;
  std::vector<std::string> loopback_names;
  std::vector<std::string> loopback_questions;  // every name the service asked about
  std::vector<platform::ComponentTemperature> component_list;
  std::optional<std::uint64_t> uptime;

  // `count` processors, each with the same times; the machine's are their sum.
  void set_processors(std::size_t count, platform::ProcessorTimes each) {
    times.each.clear();
    for (std::size_t i = 0; i < count; ++i)
      times.each.emplace_back("cpu" + std::to_string(i), each);
    times.machine = platform::ProcessorTimes{each.busy * count, each.total * count};
  }

  platform::ProcessorTimesReading processor_times() override { return times; }
  std::vector<std::pair<std::string, std::string>> processor_brands() override { return brands; }
  std::optional<std::size_t> physical_core_count(const std::vector<std::string>&) override {
    return physical_cores;
  }
  platform::MemoryReading memory() override { return memory_reading; }
  std::vector<platform::ProcessReading> processes() override {
    std::vector<platform::ProcessReading> out;
    for (const auto& [pid, reading] : process_table) out.push_back(reading);
    return out;
  }
  std::vector<platform::DiskInfo> disks() override { return disk_list; }
  std::vector<platform::InterfaceReading> interfaces() override { return interface_list; }
  bool is_loopback(const std::string& name) override {
    loopback_questions.push_back(name);
    return std::find(loopback_names.begin(), loopback_names.end(), name) != loopback_names.end();
  }
  std::vector<platform::ComponentTemperature> components() override { return component_list; }
  std::optional<std::uint64_t> uptime_seconds() override { return uptime; }
};

// The reader and a source that reads it.
struct FakeMachineSource {
  std::shared_ptr<FakeSystemReader> reader = std::make_shared<FakeSystemReader>();
  platform::SystemInfoSource source{reader};
};

}  // namespace tovra::testing
