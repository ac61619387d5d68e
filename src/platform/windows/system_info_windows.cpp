// System information on Windows (GlobalMemoryStatusEx, GetSystemTimes, process snapshots,
// GetIfTable2): not written yet, so every list is empty and every figure zero, except the uptime.
#include <windows.h>

#include "platform/system_info.hpp"

namespace tovra::platform {

struct SystemInfo::State {
  SystemInfoSource source;
  std::vector<LogicalProcessor> cpus;
  std::vector<ProcessInfo> processes;
};

SystemInfo::SystemInfo(SystemInfoSource source) : state_(std::make_unique<State>()) {
  state_->source = std::move(source);
}
SystemInfo::~SystemInfo() = default;
SystemInfo::SystemInfo(SystemInfo&&) noexcept = default;
SystemInfo& SystemInfo::operator=(SystemInfo&&) noexcept = default;

const SystemInfoSource& SystemInfo::source() const {
  return state_->source;
}

void SystemInfo::refresh_cpu_usage() {}
void SystemInfo::refresh_cpu_all() {}
void SystemInfo::refresh_memory() {}
void SystemInfo::refresh_processes() {}

float SystemInfo::global_cpu_usage() const {
  return 0;
}

const std::vector<LogicalProcessor>& SystemInfo::cpus() const {
  return state_->cpus;
}

std::optional<std::size_t> SystemInfo::physical_core_count() const {
  return std::nullopt;
}

std::uint64_t SystemInfo::total_memory_bytes() const {
  return 0;
}

std::uint64_t SystemInfo::available_memory_bytes() const {
  return 0;
}

const std::vector<ProcessInfo>& SystemInfo::processes() const {
  return state_->processes;
}

std::vector<DiskInfo> list_disks(const SystemInfoSource&) {
  return {};
}

NetworkInterfaces::NetworkInterfaces(SystemInfoSource source) : source_(std::move(source)) {}

void NetworkInterfaces::refresh() {}

std::vector<ComponentTemperature> list_components(const SystemInfoSource&) {
  return {};
}

std::optional<std::uint64_t> uptime_seconds(const SystemInfoSource&) {
  return ::GetTickCount64() / 1000;
}

}  // namespace tovra::platform
