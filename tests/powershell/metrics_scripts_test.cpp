// The scripts of the energy and system figures: GPU load and names, system information and the
// deep energy scan.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "metrics/deep_energy.hpp"
#include "metrics/gpu_energy.hpp"
#include "metrics/system_info.hpp"
#include "powershell/script_suite.hpp"

namespace tovra::testing {
namespace {

// The GPU engines' utilisation summed: 3D 25 % and video decode 12 %. On a German or Thai
// Windows the counter has another name, and a sum must not print as "37,5".
using GpuEngineScript = ScriptCase;
// The pair must equal what the source scan finds, file and constant name; after a rename the
// inventory test reports one missing script and one stale entry.
const CoveredScripts kGpuEngine{{"src/metrics/gpu_energy.cpp", "kEngineUtilizationScript"}};

TEST_P(GpuEngineScript, SumsTheEnginesUtilisation) {
  const auto load = metrics::probe_gpu_engine_utilization();
  if (empty()) {
    // No engines must read as no value; a 0 would claim a measured idle GPU.
    EXPECT_EQ(load, std::nullopt);
    return;
  }
  // The single fixture is expected to give the 25 % engine alone; the others add 12 %, so 25 + 12
  // = 37. Both figures are exact in float, so equality needs no tolerance.
  EXPECT_EQ(load, single() ? 25.0f : 37.0f);
}
TOVRA_SCRIPT_CASES(GpuEngineScript);

using GpuNamesScript = ScriptCase;
const CoveredScripts kGpuNames{{"src/metrics/gpu_energy.cpp", "kAdapterNamesScript"}};

TEST_P(GpuNamesScript, ListsTheVideoControllers) {
  const auto info = metrics::read_gpu_names();
  // The three checks look at different fixture names, so at most one holds; the typical machine,
  // also under de-DE and th-TH, takes the last branch. On the empty machine no branch runs and the
  // list stays empty.
  std::vector<std::string> expected;
  if (nonascii())
    expected = {"Radeon™ Grafik – Zweitkarte"};
  else if (single())
    expected = {"Intel(R) Iris(R) Xe Graphics"};
  else if (!empty())
    expected = {"Intel(R) Iris(R) Xe Graphics", "NVIDIA GeForce MX450"};
  EXPECT_EQ(info.names, expected);
  EXPECT_EQ(info.source, empty() ? "unavailable" : "wmi");
}
TOVRA_SCRIPT_CASES(GpuNamesScript);

using SystemInfoScripts = ScriptCase;
// These scripts sit in a table, so each goes by the key in front of it instead of a constant's
// name.
const CoveredScripts kSystemInfo{{"src/metrics/system_info.cpp", "cpu"},
                                 {"src/metrics/system_info.cpp", "memory"},
                                 {"src/metrics/system_info.cpp", "disks"},
                                 {"src/metrics/system_info.cpp", "uptime"},
                                 {"src/metrics/system_info.cpp", "os"}};

TEST_P(SystemInfoScripts, AnswersEachQueryAsPowerShellPrintedIt) {
  const auto text = metrics::read_system_info();
  ASSERT_TRUE(text.has_value()) << text.error();
  const auto info = nlohmann::json::parse(*text);
  // Each key must still be there with a null value: at() throws on an absent key, which fails the
  // case.
  if (empty()) {
    // Uptime is computed from a boot time that is not there.
    for (const char* key : {"cpu", "memory", "disks", "os"}) EXPECT_TRUE(info.at(key).is_null());
    return;
  }
  EXPECT_EQ(info.at("cpu").at("Name"), "11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
  EXPECT_EQ(info.at("cpu").at("NumberOfLogicalProcessors"), 8);
  EXPECT_EQ(info.at("memory").at("TotalVisibleMemorySize"), 16615532);
  EXPECT_EQ(info.at("os").at("Caption"), "Microsoft Windows 11 Pro");
  EXPECT_EQ(info.at("os").at("BuildNumber"), "22631");
  EXPECT_EQ(info.at("uptime").at("Hours"), 5);
  EXPECT_EQ(info.at("uptime").at("Minutes"), 30);
  // Only fixed disks (DriveType 3); one disk prints as an object of its own.
  const auto& disks = info.at("disks");
  // With one disk there is no array to index; at() with a string key would throw on an array.
  if (single()) {
    EXPECT_EQ(disks.at("DeviceID"), "C:");
  } else {
    // The assertions end the test before disks[1] is read, since indexing a constant JSON array
    // past its end is undefined.
    ASSERT_TRUE(disks.is_array()) << disks.dump();
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[1].at("DeviceID"), "D:");
    // This count is above 4294967295, so it matches only if nothing on the way narrows it to 32
    // bits.
    EXPECT_EQ(disks[1].at("FreeSpace"), 500101019648);
  }
}
TOVRA_SCRIPT_CASES(SystemInfoScripts);

using DeepEnergyScripts = ScriptCase;
const CoveredScripts kDeepEnergy{{"src/metrics/deep_energy.cpp", "kBatteryScript"},
                                 {"src/metrics/deep_energy.cpp", "kPhysicalDiskScript"},
                                 {"src/metrics/deep_energy.cpp", "kBrightnessScript"},
                                 {"src/metrics/deep_energy.cpp", "kAdapterScript"}};

TEST_P(DeepEnergyScripts, ReadsBatteryDisksDisplayAndNetwork) {
  const auto text = metrics::deep_energy_scan(400.0);
  ASSERT_TRUE(text.has_value()) << text.error();
  const auto scan = nlohmann::json::parse(*text);
  const auto& components = scan.at("components");
  if (empty()) {
    EXPECT_EQ(scan.at("is_laptop"), false);
    EXPECT_TRUE(components.at("display").at("brightness_percent").is_null());
    EXPECT_EQ(components.at("network").at("type"), "none");
    return;
  }
  EXPECT_EQ(scan.at("is_laptop"), true);
  EXPECT_EQ(components.at("display").at("brightness_percent"), 70.0);
  EXPECT_EQ(components.at("network").at("type"), "wifi");
  const auto& disks = components.at("disk");
  ASSERT_EQ(disks.size(), single() ? 1u : 2u) << disks.dump();
  // The Polish name matches only if its letters and quotation marks survive the trip from
  // PowerShell's output to the JSON text.
  EXPECT_EQ(disks[0].at("name"), nonascii() ? "Dysk SSD „Żółw” 1 TB" : "Samsung SSD 980 PRO 1TB");
  EXPECT_EQ(disks[0].at("is_ssd"), true);
  // Units of 2^30 bytes: 931.5 × 1073741824 is about 1.0002 × 10^12, the 1 TB of the name.
  EXPECT_EQ(disks[0].at("size_gb"), 931.5);
  if (!single()) {
    EXPECT_EQ(disks[1].at("is_ssd"), false);
  }
}
TOVRA_SCRIPT_CASES(DeepEnergyScripts);

}  // namespace
}  // namespace tovra::testing
