#include "metrics/live_metrics.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "metrics/battery_status_code.hpp"
#include "metrics/cpu_profile.hpp"
#include "metrics/figures.hpp"
#include "metrics/rounding.hpp"
#include "platform/process_runners.hpp"

namespace tovra::metrics {
namespace {

using namespace std::chrono_literals;

constexpr auto kSamplingWindow = 500ms;
constexpr std::string_view kBatteryScript =
    "Get-CimInstance Win32_Battery | Select-Object EstimatedChargeRemaining, BatteryStatus, "
    "EstimatedRunTime | ConvertTo-Json";
// Windows reports this run time (and more) while on mains power: no estimate.
constexpr std::uint64_t kNoRunTimeEstimate = 71'582'788;

std::optional<std::uint64_t> non_negative_integer(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (v == nullptr || v->kind() != json::Value::Kind::Unsigned) return std::nullopt;
  return v->as_uint();
}

std::string service_text(const std::string& name) {
  return text::decode_utf8_lossy(name);
}

// total_gb, used_gb (total less `unused`), available_gb and usage_percent, one decimal each.
// Memory's unused part is what is available; a disk's is all its free space, reserved blocks too.
void add_space_figures(json::Ordered& into, std::uint64_t total, std::uint64_t unused,
                       std::uint64_t available) {
  const std::uint64_t used = total > unused ? total - unused : 0;
  into["total_gb"] = json::number(round_to(bytes_to_gb(static_cast<double>(total)), 1));
  into["used_gb"] = json::number(round_to(bytes_to_gb(static_cast<double>(used)), 1));
  into["available_gb"] = json::number(round_to(bytes_to_gb(static_cast<double>(available)), 1));
  into["usage_percent"] = json::number(round_to(used_percent(total, unused), 1));
}

}  // namespace

std::optional<BatteryStatus> battery_from_query_output(const std::optional<std::string>& output) {
  if (!output) return std::nullopt;
  const auto parsed = json::parse(*output);
  if (!parsed) return std::nullopt;
  // Several batteries print an array; the first one speaks for the machine.
  const json::Value* battery = &*parsed;
  if (battery->kind() == json::Value::Kind::Array) {
    if (battery->items().empty()) return std::nullopt;
    battery = &battery->items().front();
  }
  if (battery->kind() != json::Value::Kind::Object) return std::nullopt;

  BatteryStatus out;
  out.charge_percent = non_negative_integer(*battery, "EstimatedChargeRemaining").value_or(0);
  const auto status = non_negative_integer(*battery, "BatteryStatus");
  out.is_charging = battery_not_draining(battery_flow(status));
  const auto run_time = non_negative_integer(*battery, "EstimatedRunTime");
  if (run_time && *run_time < kNoRunTimeEstimate && !out.is_charging)
    out.minutes_remaining = run_time;
  return out;
}

std::optional<BatteryStatus> read_battery_status() {
  return battery_from_query_output(platform::run_powershell(kBatteryScript));
}

json::Ordered battery_to_json(const std::optional<BatteryStatus>& battery) {
  if (!battery) return nullptr;
  json::Ordered out = json::Ordered::object();
  out["charge_percent"] = battery->charge_percent;
  out["is_charging"] = battery->is_charging;
  out["minutes_remaining"] =
      battery->minutes_remaining ? json::Ordered(*battery->minutes_remaining) : nullptr;
  return out;
}

json::Ordered per_core_usage_to_json(const std::vector<platform::LogicalProcessor>& cpus) {
  json::Ordered out = json::Ordered::array();
  for (const auto& cpu : cpus) {
    json::Ordered core = json::Ordered::object();
    core["name"] = service_text(cpu.name);
    core["usage"] = json::number(round_to_single(cpu.usage, 1));
    out.push_back(std::move(core));
  }
  return out;
}

json::Ordered disks_to_json(const std::vector<platform::DiskInfo>& disks) {
  json::Ordered out = json::Ordered::array();
  for (const auto& disk : disks) {
    json::Ordered item = json::Ordered::object();
    item["name"] = service_text(disk.name);
    item["mount_point"] = service_text(disk.mount_point);
    add_space_figures(item, disk.total_bytes, disk.free_bytes, disk.available_bytes);
    out.push_back(std::move(item));
  }
  return out;
}

json::Ordered network_interfaces_to_json(const platform::NetworkInterface& interface) {
  json::Ordered out = json::Ordered::object();
  out["name"] = service_text(interface.name);
  out["received_bytes"] = interface.received_bytes;
  out["transmitted_bytes"] = interface.transmitted_bytes;
  return out;
}

json::Ordered map_network_interface_json(const std::vector<platform::NetworkInterface>& list) {
  json::Ordered out = json::Ordered::array();
  for (const auto& interface : list) out.push_back(network_interfaces_to_json(interface));
  return out;
}

std::expected<std::string, std::string> sample_live_system_metrics(
    const platform::SystemInfoSource& source, core::Sleeper& sleeper,
    std::chrono::milliseconds window) {
  platform::SystemInfo info(source);
  info.refresh_cpu_all();
  info.refresh_memory();
  sleeper.sleep_for(window);
  info.refresh_cpu_usage();

  const auto& cpus = info.cpus();
  json::Ordered cpu_cores = json::Ordered::array();
  for (const auto& c : cpus) cpu_cores.push_back(json::number(round_to(double{c.usage}, 1)));
  json::Ordered cpu = json::Ordered::object();
  cpu["name"] = cpus.empty() ? std::string("Unknown") : service_text(cpus.front().brand);
  cpu["cores"] = cpus.size();
  cpu["physical_cores"] = info.physical_core_count().value_or(0);
  cpu["usage_percent"] = json::number(round_to_single(info.global_cpu_usage(), 1));
  cpu["per_core"] = per_core_usage_to_json(cpus);
  // Positions in `cpu_cores` of the efficiency cores; empty when all cores are of one kind.
  const auto efficient = info.efficiency_processors();
  json::Ordered efficiency_cores = json::Ordered::array();
  for (std::size_t i = 0; i < cpus.size(); ++i)
    if (std::find(efficient.begin(), efficient.end(), cpus[i].name) != efficient.end())
      efficiency_cores.push_back(i);
  cpu["efficiency_cores"] = std::move(efficiency_cores);
  // The rated power the energy model takes for this processor.
  cpu["tdp_watts"] =
      lookup_cpu_profile(cpus.empty() ? std::string() : cpus.front().brand).cpu_tdp_watts;

  json::Ordered doc = json::Ordered::object();
  doc["cpu"] = std::move(cpu);
  doc["cpu_cores"] = std::move(cpu_cores);
  json::Ordered memory = json::Ordered::object();
  add_space_figures(memory, info.total_memory_bytes(), info.available_memory_bytes(),
                    info.available_memory_bytes());
  doc["memory"] = std::move(memory);
  doc["disks"] = disks_to_json(platform::list_disks(source));
  doc["networks"] = map_network_interface_json(platform::NetworkInterfaces(source).list());
  doc["battery"] = battery_to_json(read_battery_status());
  doc["uptime_seconds"] = platform::uptime_seconds(source).value_or(0);
  // The writer replaces invalid UTF-8 instead of failing, so there is no writer error here.
  return json::dump_compact_sorted(doc);
}

std::expected<std::string, std::string> sample_live_system_metrics() {
  core::RealSleeper sleeper;
  return sample_live_system_metrics(platform::SystemInfoSource(), sleeper, kSamplingWindow);
}

}  // namespace tovra::metrics
