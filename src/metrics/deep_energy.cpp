#include "metrics/deep_energy.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <string_view>

#include "core/json.hpp"
#include "core/saturating.hpp"
#include "core/text.hpp"
#include "metrics/cpu_profile.hpp"
#include "metrics/gpu_energy.hpp"
#include "metrics/rounding.hpp"
#include "platform/process_runners.hpp"

namespace tovra::metrics {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kBatteryScript =
    "Get-CimInstance Win32_Battery | Select-Object -First 1 EstimatedChargeRemaining";
constexpr std::string_view kPhysicalDiskScript =
    "Get-PhysicalDisk | Select-Object MediaType, Size, FriendlyName | ConvertTo-Json";
constexpr std::string_view kBrightnessScript =
    "(Get-CimInstance -Namespace root/WMI -ClassName WmiMonitorBrightness -ErrorAction "
    "SilentlyContinue).CurrentBrightness";
constexpr std::string_view kAdapterScript =
    "Get-NetAdapter | Where-Object Status -eq 'Up' | Select-Object Name, InterfaceDescription | "
    "ConvertTo-Json";

constexpr double kBytesPerGb = 1024.0 * 1024.0 * 1024.0;
constexpr double kMemoryWattsPerGb = 0.375;
constexpr double kSsdIdleWatts = 0.05;
constexpr double kSsdActiveWatts = 2.5;
constexpr double kOtherDiskIdleWatts = 0.8;
constexpr double kOtherDiskActiveWatts = 6.5;
constexpr std::uint64_t kBusyDiskBytes = 1'000'000;
constexpr double kBusyDiskShare = 0.4;
constexpr double kQuietDiskShare = 0.1;
constexpr double kDisplayFullBrightnessWatts = 15.0;
constexpr double kLaptopDisplayWatts = 10.0;
constexpr double kOtherDisplayWatts = 25.0;
constexpr double kEuroPerKwh = 0.25;
constexpr std::size_t kTopProcesses = 10;

// A JSON number as a scan figure; non-finite becomes null.
SortedJson figure(double value) {
  return json::number(value);
}

// The script's JSON as a list: an array's elements, or any other value as a list of one.
std::vector<json::Value> json_list(const std::optional<std::string>& output) {
  if (!output) return {};
  auto parsed = json::parse(*output);
  if (!parsed) return {};
  if (parsed->kind() == json::Value::Kind::Array) return std::move(parsed->items());
  return {std::move(*parsed)};
}

const json::Value* member(const json::Value& value, std::string_view key) {
  if (value.kind() != json::Value::Kind::Object) return nullptr;
  return value.find(key);
}

// A non-negative whole number as written (no decimal point or exponent).
std::optional<std::uint64_t> whole_number(const json::Value* value) {
  if (value == nullptr) return std::nullopt;
  if (value->kind() == json::Value::Kind::Unsigned) return value->as_uint();
  if (value->kind() == json::Value::Kind::Integer && value->as_int() >= 0)
    return static_cast<std::uint64_t>(value->as_int());
  return std::nullopt;
}

const std::string* string_member(const json::Value& value, std::string_view key) {
  const json::Value* v = member(value, key);
  if (v == nullptr || v->kind() != json::Value::Kind::String) return nullptr;
  return &v->as_string();
}

std::string media_text(const json::Value* media) {
  if (media != nullptr && media->kind() == json::Value::Kind::String) return media->as_string();
  if (const auto number = whole_number(media)) {
    if (*number == 3) return "HDD";
    if (*number == 4) return "SSD";
  }
  return "Unknown";
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool names_wireless(std::string_view lowered) {
  for (std::string_view word : {"wi-fi", "wifi", "wireless"})
    if (lowered.find(word) != std::string_view::npos) return true;
  return false;
}

// Sums the rows' rounded "watts"; a value that is not a number adds 0.
double sum_of_row_watts(const SortedJson& rows) {
  double total = 0;
  for (const auto& row : rows) {
    const auto it = row.find("watts");
    if (it != row.end() && it->is_number()) total += it->get<double>();
  }
  return total;
}

std::uint64_t bytes_moved(const std::vector<platform::ProcessInfo>& processes) {
  std::uint64_t total = 0;
  for (const auto& p : processes)
    total =
        core::saturating_add(total, core::saturating_add(p.disk_read_bytes, p.disk_written_bytes));
  return total;
}

// Everything the scan reads before it builds its answer.
struct Readings {
  float usage = 0;
  std::size_t processor_count = 0;
  std::string processor_name;
  double rated_watts = 0;
  std::uint64_t total_memory = 0;
  std::uint64_t available_memory = 0;
  bool laptop = false;
  std::vector<DiskEntry> disks;
  double activity_share = kQuietDiskShare;
  std::optional<double> brightness;
  NetworkReading network;
  double gpu_watts = 0;
  std::vector<SortedJson> top_processes;
};

Readings measure(const DeepScanMachine& machine) {
  Readings r;
  platform::SystemInfo info(machine.source);
  info.refresh_cpu_all();
  info.refresh_memory();
  info.refresh_processes();
  if (machine.sleeper != nullptr) {
    machine.sleeper->sleep_for(1s);
  } else {
    core::RealSleeper().sleep_for(1s);
  }
  info.refresh_cpu_all();
  info.refresh_processes();

  r.usage = info.global_cpu_usage();
  r.processor_count = info.cpus().size();
  r.processor_name = info.cpus().empty() ? std::string("Unknown") : info.cpus().front().brand;
  r.total_memory = info.total_memory_bytes();
  r.available_memory = info.available_memory_bytes();

  r.laptop = laptop_from_battery_output(platform::run_powershell(kBatteryScript));
  r.rated_watts = static_cast<double>(lookup_cpu_profile(r.processor_name).cpu_tdp_watts);

  r.disks = physical_disks_from_output(platform::run_powershell(kPhysicalDiskScript));
  if (r.disks.empty()) r.disks = disk_entries_from_system(platform::list_disks(machine.source));
  r.activity_share = disk_activity_share(bytes_moved(info.processes()));

  r.brightness = brightness_from_output(platform::run_powershell(kBrightnessScript));
  r.network = network_from_adapters_output(platform::run_powershell(kAdapterScript));
  r.gpu_watts = static_cast<double>(
      static_cast<float>(gpu_power_milliwatts.load(std::memory_order_relaxed)) / 1000.0f);

  r.top_processes = top_process_rows(info.processes(), r.rated_watts, r.processor_count,
                                     kMemoryWattsPerGb, kTopProcesses);
  return r;
}

}  // namespace

bool laptop_from_battery_output(const std::optional<std::string>& output) {
  return output && output->find("No instances") == std::string::npos;
}

std::vector<DiskEntry> physical_disks_from_output(const std::optional<std::string>& output) {
  std::vector<DiskEntry> out;
  for (const auto& item : json_list(output)) {
    const std::string media = media_text(member(item, "MediaType"));
    DiskEntry disk;
    disk.is_ssd = media.find("SSD") != std::string::npos || media.find('4') != std::string::npos;
    if (const auto size = whole_number(member(item, "Size")))
      disk.size_gb = round_to(static_cast<double>(*size) / kBytesPerGb, 1);
    const std::string* name = string_member(item, "FriendlyName");
    disk.name = name != nullptr ? *name : std::string("Disk");
    out.push_back(std::move(disk));
  }
  return out;
}

std::vector<DiskEntry> disk_entries_from_system(const std::vector<platform::DiskInfo>& disks) {
  std::vector<DiskEntry> out;
  for (const auto& disk : disks)
    out.push_back({text::decode_utf8_lossy(disk.name),
                   round_to(static_cast<double>(disk.total_bytes) / kBytesPerGb, 1), true});
  return out;
}

double disk_activity_share(std::uint64_t bytes_read_and_written) {
  return bytes_read_and_written > kBusyDiskBytes ? kBusyDiskShare : kQuietDiskShare;
}

SortedJson disk_power_rows_to_json(const std::vector<DiskEntry>& disks, double activity_share) {
  SortedJson rows = SortedJson::array();
  for (const auto& disk : disks) {
    const double idle = disk.is_ssd ? kSsdIdleWatts : kOtherDiskIdleWatts;
    const double active = disk.is_ssd ? kSsdActiveWatts : kOtherDiskActiveWatts;
    SortedJson row = SortedJson::object();
    row["name"] = disk.name;
    row["watts"] = figure(round_to(idle * (1.0 - activity_share) + active * activity_share, 2));
    row["is_ssd"] = disk.is_ssd;
    row["size_gb"] = figure(disk.size_gb);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<double> brightness_from_output(const std::optional<std::string>& output) {
  if (!output) return std::nullopt;
  std::string_view text = text::trim_unicode_whitespace(*output);
  // A leading plus is a number's sign too; from_chars does not take it.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  // "inf" or "nan" is no brightness: the display, and with it the total, would have no figure.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

double display_watts(const std::optional<double>& brightness_percent, bool laptop) {
  if (brightness_percent) return *brightness_percent / 100.0 * kDisplayFullBrightnessWatts;
  return laptop ? kLaptopDisplayWatts : kOtherDisplayWatts;
}

NetworkReading network_from_adapters_output(const std::optional<std::string>& output) {
  const auto adapters = json_list(output);
  for (const auto& adapter : adapters) {
    const std::string* description = string_member(adapter, "InterfaceDescription");
    const std::string* name = string_member(adapter, "Name");
    if (names_wireless(ascii_lower(description ? *description : std::string())) ||
        names_wireless(ascii_lower(name ? *name : std::string())))
      return {"wifi", 2.0};
  }
  if (!adapters.empty()) return {"ethernet", 0.5};
  return {"none", 0.0};
}

double fan_watts(bool laptop, float usage_percent) {
  if (laptop) return usage_percent > 50.0f ? 1.5 : 0.5;
  return usage_percent > 30.0f ? 6.0 : 3.0;
}

SortedJson energy_totals_to_json(double total_watts, double carbon_intensity) {
  const double kwh_per_hour = total_watts / 1000.0;
  const double daily_kwh = kwh_per_hour * 24.0;
  const double daily_co2 = carbon_intensity * daily_kwh;
  const double monthly_co2 = daily_co2 * 30.0;
  const double annual_kwh = daily_kwh * 365.0;

  SortedJson totals = SortedJson::object();
  // Twelve 30-day months for CO2, while energy and cost count 365 days.
  totals["annual_co2_kg"] = figure(round_to(monthly_co2 * 12.0 / 1000.0, 2));
  totals["annual_cost_eur"] = figure(round_to(annual_kwh * kEuroPerKwh, 2));
  totals["annual_kwh"] = figure(round_to(annual_kwh, 2));
  totals["co2_grams_per_hour"] = figure(round_to(carbon_intensity * kwh_per_hour, 2));
  totals["daily_co2_grams"] = figure(round_to(daily_co2, 2));
  totals["daily_kwh"] = figure(round_to(daily_kwh, 2));
  totals["joules_per_hour"] = figure(round_to(total_watts * 3600.0, 1));
  totals["kwh_per_hour"] = figure(round_to(kwh_per_hour, 4));
  totals["monthly_co2_grams"] = figure(round_to(monthly_co2, 2));
  totals["total_watts"] = figure(round_to(total_watts, 2));
  return totals;
}

std::expected<std::string, std::string> deep_energy_scan(double carbon_intensity,
                                                         const DeepScanMachine& machine) {
  const auto started = core::clock().monotonic();
  Readings r = measure(machine);
  const auto measured = core::clock().monotonic();
  const auto duration_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(measured - started).count();

  const double usage = static_cast<double>(r.usage);
  const double cpu_watts = usage / 100.0 * r.rated_watts;
  const std::uint64_t used_memory =
      r.total_memory > r.available_memory ? r.total_memory - r.available_memory : 0;
  const double used_gb = static_cast<double>(used_memory) / kBytesPerGb;
  const double ram_watts = kMemoryWattsPerGb * used_gb;
  SortedJson disk_rows = disk_power_rows_to_json(r.disks, r.activity_share);
  const double disk_watts = sum_of_row_watts(disk_rows);
  const double screen_watts = display_watts(r.brightness, r.laptop);
  const double fans = fan_watts(r.laptop, r.usage);
  const double total_watts =
      cpu_watts + ram_watts + disk_watts + screen_watts + r.network.watts + fans + r.gpu_watts;

  SortedJson components = SortedJson::object();
  components["cpu"] = {
      {"cores", r.processor_count},
      {"name", text::decode_utf8_lossy(r.processor_name)},
      {"tdp_estimate", figure(r.rated_watts)},
      {"usage_percent", figure(round_to(usage, 1))},
      {"watts", figure(round_to(cpu_watts, 2))},
  };
  components["ram"] = {
      {"total_gb", figure(round_to(static_cast<double>(r.total_memory) / kBytesPerGb, 1))},
      {"used_gb", figure(round_to(used_gb, 1))},
      {"watts", figure(round_to(ram_watts, 2))},
      {"watts_per_gb", figure(kMemoryWattsPerGb)},
  };
  components["disk"] = std::move(disk_rows);
  components["display"] = {
      {"brightness_percent", r.brightness ? figure(*r.brightness) : SortedJson(nullptr)},
      {"watts", figure(round_to(screen_watts, 2))},
  };
  components["network"] = {{"type", r.network.type},
                           {"watts", figure(round_to(r.network.watts, 2))}};
  components["fans"] = {{"watts", figure(round_to(fans, 2))}};
  components["gpu"] = {{"watts", figure(round_to(r.gpu_watts, 2))}};

  SortedJson result = SortedJson::object();
  result["is_laptop"] = r.laptop;
  result["scan_duration_ms"] = static_cast<std::int64_t>(duration_ms);
  result["components"] = std::move(components);
  result["totals"] = energy_totals_to_json(total_watts, carbon_intensity);
  result["top_processes"] = std::move(r.top_processes);
  try {
    return result.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace tovra::metrics
