#include "metrics/system_info.hpp"

#include <array>
#include <string_view>

#include "platform/process_runners.hpp"

namespace tovra::metrics {
namespace {

struct Query {
  std::string_view key;
  std::string_view script;
  std::string_view failure;
};

constexpr std::array<Query, 5> kQueries{{
    {"cpu",
     "Get-CimInstance Win32_Processor | Select-Object Name, NumberOfCores, "
     "NumberOfLogicalProcessors, LoadPercentage | ConvertTo-Json",
     "Failed to get CPU info: "},
    {"memory",
     "Get-CimInstance Win32_OperatingSystem | Select-Object TotalVisibleMemorySize, "
     "FreePhysicalMemory | ConvertTo-Json",
     "Failed to get memory info: "},
    {"disks",
     "Get-CimInstance Win32_LogicalDisk -Filter \"DriveType=3\" | Select-Object DeviceID, Size, "
     "FreeSpace | ConvertTo-Json",
     "Failed to get disk info: "},
    {"uptime",
     "(Get-Date) - (Get-CimInstance Win32_OperatingSystem).LastBootUpTime | Select-Object Days, "
     "Hours, Minutes | ConvertTo-Json",
     "Failed to get uptime: "},
    {"os",
     "Get-CimInstance Win32_OperatingSystem | Select-Object Caption, Version, BuildNumber | "
     "ConvertTo-Json",
     "Failed to get OS info: "},
}};

// The output goes into the document as printed, so one that is not exactly one JSON value (nothing,
// a warning, text that would close the object early) becomes null rather than breaking it.
std::string_view as_json_member(const std::string& output) {
  if (output.empty() || !json::parse(output)) return "null";
  return output;
}

}  // namespace

std::expected<std::string, std::string> read_system_info() {
  std::string out = "{";
  for (const auto& query : kQueries) {
    // Windows PowerShell exits with 1 after any non-terminating error, rows printed or not: the
    // output decides, never the exit code.
    auto output = platform::run_powershell_query(query.script);
    if (!output) return std::unexpected(std::string(query.failure) + output.error());
    if (out.size() > 1) out += ',';
    out += '"';
    out += query.key;
    out += "\":";
    out += as_json_member(*output);
  }
  out += '}';
  return out;
}

json::Ordered component_temperatures_to_json(const platform::ComponentTemperature& component) {
  json::Ordered out = json::Ordered::object();
  out["label"] = component.label;
  out["max_c"] = json::number(component.max_c);
  out["temperature_c"] = json::number(component.temperature_c);
  return out;
}

std::expected<std::string, std::string> read_component_temperatures(
    const platform::SystemInfoSource& source) {
  json::Ordered out = json::Ordered::array();
  for (const auto& component : platform::list_components(source))
    out.push_back(component_temperatures_to_json(component));
  // The writer replaces invalid UTF-8 instead of failing, so there is no writer error here.
  return json::dump_compact_sorted(out);
}

}  // namespace tovra::metrics
