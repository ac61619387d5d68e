#include "metrics/deep_energy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "metrics/fake_machine.hpp"
#include "metrics/gpu_energy.hpp"
#include "metrics/sampler_test_support.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics {
namespace {

using namespace testing_support;
using ::testing::HasSubstr;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

TEST(DeepEnergyBattery, ALaptopIsAnyAnswerWithoutNoInstances) {
  const struct {
    std::optional<std::string> output;
    bool laptop;
  } cases[] = {
      {std::nullopt, false},
      {"87", true},
      {"No instances available.", false},
      {"no instances", true},  // the test is case-sensitive
  };
  for (const auto& c : cases)
    EXPECT_EQ(laptop_from_battery_output(c.output), c.laptop) << c.output.value_or("<none>");
}

TEST(DeepEnergyDisks, ReadsMediaSizeAndNameOfEachPhysicalDisk) {
  const struct {
    std::optional<std::string> output;
    std::vector<DiskEntry> disks;
  } cases[] = {
      {R"([{"MediaType":4,"Size":536870912,"FriendlyName":"A"},{"MediaType":"SSD","Size":0,"FriendlyName":"B"}])",
       {{"A", 0.5, true}, {"B", 0.0, true}}},
      {R"([{"MediaType":3},{"MediaType":"HDD"},{"MediaType":0},{"MediaType":"Unspecified"},{},{"MediaType":"4"}])",
       {{"Disk", 0, false},
        {"Disk", 0, false},
        {"Disk", 0, false},
        {"Disk", 0, false},
        {"Disk", 0, false},
        {"Disk", 0, true}}},
      // A decimal point, an exponent or a sign is no whole number.
      {R"([{"MediaType":4.0},{"MediaType":-4},{"MediaType":null},{"MediaType":4e0}])",
       {{"Disk", 0, false}, {"Disk", 0, false}, {"Disk", 0, false}, {"Disk", 0, false}}},
      {R"([{"Size":-5},{"Size":1.5e9},{"Size":1073741824.0},{"Size":"1073741824"}])",
       {{"Disk", 0, false}, {"Disk", 0, false}, {"Disk", 0, false}, {"Disk", 0, false}}},
      {R"([{"FriendlyName":""},{"FriendlyName":7},{"Size":1181116006}])",
       {{"", 0, false}, {"Disk", 0, false}, {"Disk", 1.1, false}}},
      // One disk comes as an object, not an array; anything else is one disk too.
      {R"({"MediaType":"SSD","Size":512110190592,"FriendlyName":"NVMe"})", {{"NVMe", 476.9, true}}},
      {"5", {{"Disk", 0, false}}},
      {"[]", {}},
      {"not json", {}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(physical_disks_from_output(c.output), c.disks) << c.output.value_or("<none>");
}

TEST(DeepEnergyDisks, TheSystemListCountsEveryDiskAsSolidState) {
  const std::vector<platform::DiskInfo> disks = {
      {"/dev/sda1", "/", "ext4", 250ull * kGiB + 50 * kMiB, 0},
      {"bad\xff", "/mnt", "vfat", 0, 0},
  };
  EXPECT_EQ(disk_entries_from_system(disks),
            (std::vector<DiskEntry>{{"/dev/sda1", 250.0, true}, {"bad\xef\xbf\xbd", 0, true}}));
}

TEST(DeepEnergyDisks, ActivityShareTurnsAboveOneMillionBytes) {
  const struct {
    std::uint64_t bytes;
    double share;
  } cases[] = {{0, 0.1}, {1'000'000, 0.1}, {1'000'001, 0.4}, {~0ull, 0.4}};
  for (const auto& c : cases) EXPECT_EQ(disk_activity_share(c.bytes), c.share) << c.bytes;
}

TEST(DeepEnergyDisks, RowsMixIdleAndActiveWattsByTheShare) {
  const std::vector<DiskEntry> disks = {{"ssd", 931.5, true}, {"hdd", 1863.0, false}};
  EXPECT_EQ(disk_power_rows_to_json(disks, 0.1).dump(),
            R"([{"is_ssd":true,"name":"ssd","size_gb":931.5,"watts":0.3},)"
            R"({"is_ssd":false,"name":"hdd","size_gb":1863.0,"watts":1.37}])");
  EXPECT_EQ(disk_power_rows_to_json(disks, 0.4).dump(),
            R"([{"is_ssd":true,"name":"ssd","size_gb":931.5,"watts":1.03},)"
            R"({"is_ssd":false,"name":"hdd","size_gb":1863.0,"watts":3.08}])");
  EXPECT_EQ(disk_power_rows_to_json({}, 0.4).dump(), "[]");
}

TEST(DeepEnergyDisplay, BrightnessIsOneNumberOrNothing) {
  const struct {
    std::optional<std::string> output;
    std::optional<double> reading;
  } cases[] = {
      {"50", 50.0},  {"0", 0.0},         {" 42.5\t", 42.5}, {"+5", 5.0},
      {"1e1", 10.0}, {"50\r\n70", {}},   {"50 70", {}},     {"abc", {}},
      {"", {}},      {std::nullopt, {}}, {"inf", {}},       {"NaN", {}},
      {"1e999", {}}, {"++5", {}},        {"+", {}},         {"0x10", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(brightness_from_output(c.output), c.reading) << c.output.value_or("<none>");
}

TEST(DeepEnergyDisplay, WattsFollowTheBrightnessOrTheKindOfMachine) {
  const struct {
    std::optional<double> brightness;
    bool laptop;
    double watts;
  } cases[] = {
      {50.0, true, 7.5},   {50.0, false, 7.5},         {0.0, false, 0.0},
      {100.0, true, 15.0}, {std::nullopt, true, 10.0}, {std::nullopt, false, 25.0},
  };
  for (const auto& c : cases) EXPECT_EQ(display_watts(c.brightness, c.laptop), c.watts);
}

TEST(DeepEnergyNetwork, TheFirstWirelessAdapterMeansWifi) {
  const struct {
    std::optional<std::string> output;
    NetworkReading reading;
  } cases[] = {
      {R"({"Name":"WLAN","InterfaceDescription":"Intel(R) Wi-Fi 6 AX201 160MHz"})", {"wifi", 2.0}},
      {R"([{"Name":"Ethernet","InterfaceDescription":"Realtek PCIe GbE"},{"Name":"Wireless Network","InterfaceDescription":"Qualcomm Atheros"}])",
       {"wifi", 2.0}},
      {R"([{"Name":"WiFi 2","InterfaceDescription":null}])", {"wifi", 2.0}},
      {R"([{"Name":"Ethernet","InterfaceDescription":"Intel(R) Ethernet I219-V"}])",
       {"ethernet", 0.5}},
      {R"([7])", {"ethernet", 0.5}},
      {R"([{"Name":5,"InterfaceDescription":["wifi"]}])", {"ethernet", 0.5}},
      {"[]", {"none", 0.0}},
      {"garbage", {"none", 0.0}},
      {std::nullopt, {"none", 0.0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(network_from_adapters_output(c.output), c.reading) << c.output.value_or("<none>");
}

TEST(DeepEnergyFans, StepUpStrictlyAboveTheThreshold) {
  const struct {
    bool laptop;
    float usage;
    double watts;
  } cases[] = {
      {true, 50.0f, 0.5},  {true, 50.1f, 1.5},  {true, 0.0f, 0.5},
      {false, 30.0f, 3.0}, {false, 30.1f, 6.0}, {false, 100.0f, 6.0},
  };
  for (const auto& c : cases) EXPECT_EQ(fan_watts(c.laptop, c.usage), c.watts) << c.usage;
}

TEST(DeepEnergyTotals, AHundredWattsAtFourHundredGrams) {
  EXPECT_EQ(energy_totals_to_json(100.0, 400.0).dump(),
            R"({"annual_co2_kg":345.6,"annual_cost_eur":219.0,"annual_kwh":876.0,)"
            R"("co2_grams_per_hour":40.0,"daily_co2_grams":960.0,"daily_kwh":2.4,)"
            R"("joules_per_hour":360000.0,"kwh_per_hour":0.1,"monthly_co2_grams":28800.0,)"
            R"("total_watts":100.0})");
}

TEST(DeepEnergyTotals, CarbonCountsA360DayYearWhileEnergyAndCostCount365) {
  // One kilowatt at 1000 g/kWh: 24 kWh and 24 kg a day.
  const auto totals = energy_totals_to_json(1000.0, 1000.0);
  EXPECT_EQ(totals["annual_co2_kg"], 24.0 * 360);
  EXPECT_EQ(totals["annual_kwh"], 24.0 * 365);
  EXPECT_EQ(totals["annual_cost_eur"], 24.0 * 365 * 0.25);
}

TEST(DeepEnergyTotals, NoCarbonIntensityZeroesOnlyTheCarbon) {
  const auto totals = energy_totals_to_json(40.0, 0.0);
  for (const char* key :
       {"annual_co2_kg", "co2_grams_per_hour", "daily_co2_grams", "monthly_co2_grams"})
    EXPECT_EQ(totals[key], 0.0) << key;
  EXPECT_EQ(totals.dump(),
            R"({"annual_co2_kg":0.0,"annual_cost_eur":87.6,"annual_kwh":350.4,)"
            R"("co2_grams_per_hour":0.0,"daily_co2_grams":0.0,"daily_kwh":0.96,)"
            R"("joules_per_hour":144000.0,"kwh_per_hour":0.04,"monthly_co2_grams":0.0,)"
            R"("total_watts":40.0})");
  // A negative intensity is used as it is.
  EXPECT_EQ(energy_totals_to_json(100.0, -400.0)["daily_co2_grams"], -960.0);
}

// ---- Whole scans over a fake machine with fake PowerShell answers ----

class GpuWattsScope {
 public:
  explicit GpuWattsScope(std::uint64_t milliwatts) { gpu_power_milliwatts.store(milliwatts); }
  ~GpuWattsScope() { gpu_power_milliwatts.store(0); }
};

// Every object in `value` lists its keys in byte order, at any depth.
void expect_sorted_keys(const json::Ordered& value, const std::string& where = "$") {
  if (value.is_object()) {
    std::string previous;
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      if (!first) {
        EXPECT_LT(previous, key) << "at " << where;
      }
      previous = key;
      first = false;
      expect_sorted_keys(item, where + "." + key);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i)
      expect_sorted_keys(value[i], where + "[" + std::to_string(i) + "]");
  }
}

class DeepEnergyScan : public ::testing::Test {
 protected:
  // Runs the scan; during its measuring second `during` changes the machine.
  std::string scan(FakeMachine& machine, double intensity, const std::function<void()>& during) {
    MachineSleeper sleeper(clock.clock(), 2, [&](int) { during(); });
    auto text = deep_energy_scan(intensity, {machine.source(), &sleeper});
    EXPECT_EQ(sleeper.sleeps, std::vector<std::chrono::nanoseconds>{std::chrono::seconds(1)});
    EXPECT_TRUE(text) << text.error();
    if (!text) return {};
    auto parsed = json::Ordered::parse(*text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << *text;
    expect_sorted_keys(parsed);
    return *text;
  }

  void install_powershell(std::optional<std::string> battery, std::optional<std::string> disks,
                          std::optional<std::string> brightness,
                          std::optional<std::string> adapters) {
    std::vector<testing::FakeRule> rules;
    auto add = [&](const char* match, const std::optional<std::string>& out) {
      if (out) rules.push_back({.match = match, .stdout_text = *out});
    };
    add("Win32_Battery", battery);
    add("Get-PhysicalDisk", disks);
    add("WmiMonitorBrightness", brightness);
    add("Get-NetAdapter", adapters);
    tools.install("powershell", rules);  // a script without a rule fails
  }

  FakeClockScope clock;
  testing::TempDir dir;
  testing::FakeTools tools;
};

TEST_F(DeepEnergyScan, LaptopWithWifi) {
  FakeMachine machine(dir.path() / "laptop", "11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz", 4);
  machine.set_memory(16 * kGiB, 8 * kGiB);
  machine.put({.pid = 1, .name = "systemd", .read_bytes = 7'000'000'000});
  machine.put({.pid = 900, .name = "Code", .memory_bytes = kGiB});
  machine.put({.pid = 4242, .name = "firefox", .memory_bytes = 512 * kMiB, .read_bytes = 1'000});
  install_powershell("87",
                     R"({"MediaType":"SSD","Size":512110190592,"FriendlyName":"NVMe SAMSUNG"})",
                     "50", R"([{"Name":"WLAN","InterfaceDescription":"Intel(R) Wi-Fi 6 AX201"}])");
  GpuWattsScope gpu(1075);

  const std::string text = scan(machine, 400, [&] {
    // 37.5 % of the machine; firefox keeps one processor busy, Code a quarter of one.
    machine.advance_ticks(150, 250);
    machine.add_use(4242, 100, 300'000, 200'000);
    machine.add_use(900, 25);
  });
  EXPECT_EQ(
      text,
      R"({"components":{)"
      R"("cpu":{"cores":4,"name":"11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz","tdp_estimate":15.0,"usage_percent":37.5,"watts":5.63},)"
      R"("disk":[{"is_ssd":true,"name":"NVMe SAMSUNG","size_gb":476.9,"watts":0.3}],)"
      R"("display":{"brightness_percent":50.0,"watts":7.5},)"
      R"("fans":{"watts":0.5},)"
      R"("gpu":{"watts":1.08},)"
      R"("network":{"type":"wifi","watts":2.0},)"
      R"("ram":{"total_gb":16.0,"used_gb":8.0,"watts":3.0,"watts_per_gb":0.375}},)"
      R"("is_laptop":true,"scan_duration_ms":1000,)"
      R"("top_processes":[)"
      R"({"cpu_percent":100.0,"memory_mb":512.0,"name":"firefox","watts":3.938},)"
      R"({"cpu_percent":25.0,"memory_mb":1024.0,"name":"Code","watts":1.313},)"
      R"({"cpu_percent":0.0,"memory_mb":0.0,"name":"systemd","watts":0.0}],)"
      R"("totals":{"annual_co2_kg":69.12,"annual_cost_eur":43.8,"annual_kwh":175.2,)"
      R"("co2_grams_per_hour":8.0,"daily_co2_grams":192.0,"daily_kwh":0.48,)"
      R"("joules_per_hour":72000.0,"kwh_per_hour":0.02,"monthly_co2_grams":5760.0,)"
      R"("total_watts":20.0}})");

  // The four scripts run one after another in this order.
  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 4u);
  const char* order[] = {"Win32_Battery", "Get-PhysicalDisk", "WmiMonitorBrightness",
                         "Get-NetAdapter"};
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(calls[i].args.size(), 4u);
    EXPECT_THAT(calls[i].args[3], HasSubstr(order[i]));
  }
}

TEST_F(DeepEnergyScan, DesktopWithoutBattery) {
  FakeMachine machine(dir.path() / "desktop", "12th Gen Intel(R) Core(TM) i5-12400", 8);
  machine.set_memory(32 * kGiB, 16 * kGiB);
  for (std::uint32_t i = 1; i <= 12; ++i)
    machine.put({.pid = 100 + i, .name = "p" + std::to_string(i)});
  install_powershell("",
                     R"([{"MediaType":3,"Size":2000398934016,"FriendlyName":"ST2000DM008"},)"
                     R"({"MediaType":4,"Size":1000204886016,"FriendlyName":"Samsung SSD 980"}])",
                     "",
                     R"({"Name":"Ethernet","InterfaceDescription":"Intel(R) Ethernet I219-V"})");
  GpuWattsScope gpu(9640);

  const std::string text = scan(machine, 400, [&] {
    machine.advance_ticks(600, 200);  // 75 %
    // Process i keeps i tenths of one processor busy; together they move 1,000,001 bytes.
    for (std::uint32_t i = 1; i <= 12; ++i) machine.add_use(100 + i, i * 10);
    machine.add_use(101, 0, 600'000, 400'001);
  });
  auto doc = SortedJson::parse(text);
  EXPECT_EQ(
      doc["components"].dump(),
      R"({"cpu":{"cores":8,"name":"12th Gen Intel(R) Core(TM) i5-12400","tdp_estimate":65.0,"usage_percent":75.0,"watts":48.75},)"
      R"("disk":[{"is_ssd":false,"name":"ST2000DM008","size_gb":1863.0,"watts":3.08},)"
      R"({"is_ssd":true,"name":"Samsung SSD 980","size_gb":931.5,"watts":1.03}],)"
      R"("display":{"brightness_percent":null,"watts":25.0},)"
      R"("fans":{"watts":6.0},"gpu":{"watts":9.64},)"
      R"("network":{"type":"ethernet","watts":0.5},)"
      R"("ram":{"total_gb":32.0,"used_gb":16.0,"watts":6.0,"watts_per_gb":0.375}})");
  EXPECT_EQ(doc["is_laptop"], false);
  EXPECT_EQ(doc["totals"].dump(), energy_totals_to_json(100.0, 400.0).dump());
  const auto& top = doc["top_processes"];
  ASSERT_EQ(top.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(top[i]["name"], "p" + std::to_string(12 - i));
  EXPECT_EQ(top[0]["watts"], 9.75);  // 120 % of one of 8 processors at 65 W
}

TEST_F(DeepEnergyScan, WithoutPowershellOrProcessorsEveryReadingTakesItsDefault) {
  testing::ScopedEnv env;
  env.unset("TOVRA_WINDOWS_TOOLS");
  FakeMachine machine(dir.path() / "bare", "", 0);
  machine.set_mounts("/dev/nvme0n1p2 / ext4 rw,relatime 0 0\nproc /proc proc rw 0 0\n");
  machine.put({.pid = 5, .name = "worker", .memory_bytes = 512 * kMiB});
  GpuWattsScope gpu(0);

  auto doc = SortedJson::parse(scan(machine, 386, [&] {
    machine.advance_ticks(10, 90);  // 10 %
    machine.add_use(5, 50);
  }));
  EXPECT_FALSE(tools.was_called("powershell"));
  EXPECT_EQ(doc["is_laptop"], false);
  const auto& c = doc["components"];
  EXPECT_EQ(c["cpu"]["cores"], 0);
  EXPECT_EQ(c["cpu"]["name"], "Unknown");
  EXPECT_EQ(c["cpu"]["usage_percent"], 10.0);
  ASSERT_EQ(c["disk"].size(), 1u);
  EXPECT_EQ(c["disk"][0]["name"], "/dev/nvme0n1p2");
  EXPECT_EQ(c["disk"][0]["is_ssd"], true);
  EXPECT_EQ(c["disk"][0]["watts"], 0.3);
  EXPECT_EQ(c["display"].dump(), R"({"brightness_percent":null,"watts":25.0})");
  EXPECT_EQ(c["network"].dump(), R"({"type":"none","watts":0.0})");
  EXPECT_EQ(c["fans"]["watts"], 3.0);
  EXPECT_EQ(c["gpu"]["watts"], 0.0);
  ASSERT_EQ(doc["top_processes"].size(), 1u);
  EXPECT_TRUE(doc["top_processes"][0]["watts"].is_null());
  EXPECT_EQ(doc["top_processes"][0]["memory_mb"], 512.0);
}

TEST_F(DeepEnergyScan, FailingScriptsFallBackLikeMissingOnes) {
  FakeMachine machine(dir.path() / "failing", "AMD Ryzen 7 5800X 8-Core Processor", 2);
  machine.set_mounts("/dev/sda1 / ext4 rw 0 0\n");
  tools.install("powershell", {{.match = "Win32_Battery", .stdout_text = "No instances available."},
                               {.match = "Get-PhysicalDisk", .stdout_text = "[1,2"},
                               {.match = "WmiMonitorBrightness", .stdout_text = "50\r\n70"},
                               {.stdout_text = "{}", .exit_code = 1}});
  auto doc = SortedJson::parse(scan(machine, 400, [&] { machine.advance_ticks(50, 150); }));
  const auto& c = doc["components"];
  EXPECT_EQ(doc["is_laptop"], false);
  EXPECT_EQ(c["cpu"]["tdp_estimate"], 65.0);
  EXPECT_EQ(c["cpu"]["watts"], 16.25);
  EXPECT_EQ(c["disk"][0]["name"], "/dev/sda1");
  EXPECT_EQ(c["display"].dump(), R"({"brightness_percent":null,"watts":25.0})");
  EXPECT_EQ(c["network"]["type"], "none");
  EXPECT_EQ(tools.calls("powershell").size(), 4u);
}

}  // namespace
}  // namespace tovra::metrics
