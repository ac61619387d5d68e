#include "metrics/live_metrics.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "metrics/processor_ticks.hpp"
#include "metrics/sampler_test_support.hpp"
#include "platform/powershell_text.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace testing_support;
namespace fs = std::filesystem;

const std::string kBatteryScript =
    "Get-CimInstance Win32_Battery | Select-Object EstimatedChargeRemaining, BatteryStatus, "
    "EstimatedRunTime | ConvertTo-Json";

// Every object's keys in ascending byte order, at every level.
void expect_sorted_keys(const json::Value& v, const std::string& where) {
  if (v.kind() == json::Value::Kind::Array) {
    for (std::size_t i = 0; i < v.items().size(); ++i)
      expect_sorted_keys(v.items()[i], where + "[" + std::to_string(i) + "]");
  }
  if (v.kind() != json::Value::Kind::Object) return;
  const auto& members = v.members();
  for (std::size_t i = 1; i < members.size(); ++i)
    EXPECT_LT(members[i - 1].first, members[i].first) << where;
  for (const auto& [key, value] : members) expect_sorted_keys(value, where + "." + key);
}

std::vector<std::string> keys_of(const json::Value& v) {
  std::vector<std::string> out;
  for (const auto& m : v.members()) out.push_back(m.first);
  return out;
}

struct BatteryCase {
  std::string name;
  std::optional<testing::FakeRule> powershell;  // absent: PowerShell is not there
  std::string json;                             // `battery` as written
};

void PrintTo(const BatteryCase& c, std::ostream* os) {
  *os << c.name;
}

testing::FakeRule prints(std::string out, int exit_code = 0) {
  return {.stdout_text = std::move(out), .exit_code = exit_code};
}

class BatteryQuery : public ::testing::TestWithParam<BatteryCase> {};

TEST_P(BatteryQuery, ReadsTheFirstBatteryAndSkipsWhatIsNotANonNegativeInteger) {
  const auto& c = GetParam();
  testing::FakeTools tools;
  if (c.powershell) tools.install("powershell", {*c.powershell});
  EXPECT_EQ(json::dump_compact_sorted(battery_to_json(read_battery_status())), c.json);
  if (c.powershell) {
    const auto calls = tools.calls("powershell");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_THAT(calls[0].args, ElementsAre("-NoProfile", "-NonInteractive", "-Command",
                                           platform::powershell_utf8_script(kBatteryScript)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BatteryQuery,
    ::testing::Values(
        BatteryCase{"discharging",
                    prints("{\r\n    \"EstimatedChargeRemaining\":  64,\r\n"
                           "    \"BatteryStatus\":  1,\r\n    \"EstimatedRunTime\":  135\r\n}\r\n"),
                    R"({"charge_percent":64,"is_charging":false,"minutes_remaining":135})"},
        BatteryCase{"on_mains_no_estimate",
                    prints(R"({"EstimatedChargeRemaining":97,"BatteryStatus":2,)"
                           R"("EstimatedRunTime":71582788})"),
                    R"({"charge_percent":97,"is_charging":true,"minutes_remaining":null})"},
        BatteryCase{"charging_with_an_estimate",
                    prints(R"({"EstimatedChargeRemaining":50,"BatteryStatus":6,)"
                           R"("EstimatedRunTime":90})"),
                    R"({"charge_percent":50,"is_charging":true,"minutes_remaining":null})"},
        BatteryCase{"discharging_beyond_the_estimate_limit",
                    prints(R"({"EstimatedChargeRemaining":40,"BatteryStatus":1,)"
                           R"("EstimatedRunTime":71582788})"),
                    R"({"charge_percent":40,"is_charging":false,"minutes_remaining":null})"},
        BatteryCase{"discharging_just_under_the_limit",
                    prints(R"({"EstimatedChargeRemaining":40,"BatteryStatus":0,)"
                           R"("EstimatedRunTime":71582787})"),
                    R"({"charge_percent":40,"is_charging":false,"minutes_remaining":71582787})"},
        // Two batteries print an array: the first one is the machine's.
        BatteryCase{"two_batteries",
                    prints(R"([{"EstimatedChargeRemaining":64,"BatteryStatus":1,)"
                           R"("EstimatedRunTime":135},{"EstimatedChargeRemaining":90,)"
                           R"("BatteryStatus":2,"EstimatedRunTime":null}])"),
                    R"({"charge_percent":64,"is_charging":false,"minutes_remaining":135})"},
        // A null property is only that property missing, not the whole battery.
        BatteryCase{"null_run_time",
                    prints(R"({"EstimatedChargeRemaining":80,"BatteryStatus":2,)"
                           R"("EstimatedRunTime":null})"),
                    R"({"charge_percent":80,"is_charging":true,"minutes_remaining":null})"},
        BatteryCase{"null_charge_and_status",
                    prints(R"({"EstimatedChargeRemaining":null,"BatteryStatus":null,)"
                           R"("EstimatedRunTime":200})"),
                    R"({"charge_percent":0,"is_charging":false,"minutes_remaining":200})"},
        BatteryCase{"odd_values_count_as_missing",
                    prints(R"({"EstimatedChargeRemaining":64.5,"BatteryStatus":"2",)"
                           R"("EstimatedRunTime":-1})"),
                    R"({"charge_percent":0,"is_charging":false,"minutes_remaining":null})"},
        BatteryCase{"no_battery_prints_nothing", prints(""), "null"},
        BatteryCase{"powershell_missing", std::nullopt, "null"},
        BatteryCase{"failed_query", prints(R"({"EstimatedChargeRemaining":64})", 1), "null"},
        BatteryCase{"not_json", prints("Get-CimInstance : Invalid class"), "null"},
        BatteryCase{"only_null", prints("null"), "null"},
        BatteryCase{"empty_array", prints("[]"), "null"},
        BatteryCase{"array_of_null", prints("[null]"), "null"},
        BatteryCase{"a_number", prints("42"), "null"}),
    [](const auto& info) { return info.param.name; });

class LiveMetricsFixture : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path root = copy_system_fixture("laptop", dir.path());
  platform::SystemInfoSource source{root};
  testing::FakeTools tools;  // no PowerShell unless a test installs it
};

TEST_F(LiveMetricsFixture, DocumentFromTheMachineInByteOrderAtEveryLevel) {
  tools.install("powershell", {prints(R"({"EstimatedChargeRemaining":64,"BatteryStatus":1,)"
                                      R"("EstimatedRunTime":135})")});
  // Over the window: cpu0 1 of 3 ticks busy, cpu1 9 of 2000 (0.45 %), cpu2 2 of 3, cpu3 idle.
  testing::write_file(root / "proc/stat",
                      proc_stat({{100, 1000}, {100, 1000}, {100, 1000}, {100, 1000}}));
  TickingSleeper sleeper(root / "proc/stat",
                         proc_stat({{101, 1003}, {109, 3000}, {102, 1003}, {100, 1010}}));

  const auto text = sample_live_system_metrics(source, sleeper, std::chrono::milliseconds(500));
  ASSERT_TRUE(text) << text.error();
  ASSERT_EQ(sleeper.slept.size(), 1u);
  EXPECT_EQ(sleeper.slept[0], std::chrono::milliseconds(500));

  // Single-precision figures keep their own short text (33.3, not 33.29999923706055); the
  // per-processor list rounds in double precision, so 0.45 in 32 bits shows 0.5 there and 0.4 here.
  EXPECT_THAT(*text,
              HasSubstr(R"("cpu":{"cores":4,"efficiency_cores":[],)"
                        R"("name":"11th Gen Intel(R) Core(TM) i5-1135G7 @ )"
                        R"(2.40GHz","per_core":[{"name":"cpu0","usage":33.3},{"name":"cpu1",)"
                        R"("usage":0.5},{"name":"cpu2","usage":66.7},{"name":"cpu3","usage":0.0}],)"
                        R"("physical_cores":2,"tdp_watts":15,"usage_percent":0.6},)"
                        R"("cpu_cores":[33.3,0.4,66.7,0.0],)"));
  // 16 GB with 6.25 GB available.
  EXPECT_THAT(*text, HasSubstr(R"("memory":{"available_gb":6.3,"total_gb":16.0,)"
                               R"("usage_percent":60.9,"used_gb":9.8},)"));
  // Loopback is not listed; the counters are the interfaces' totals.
  EXPECT_THAT(*text, HasSubstr(R"("networks":[{"name":"eth0","received_bytes":7000000,)"
                               R"("transmitted_bytes":3000000},{"name":"wlan0",)"
                               R"("received_bytes":9000000,"transmitted_bytes":1000000}],)"));
  EXPECT_THAT(*text, HasSubstr(R"({"battery":{"charge_percent":64,"is_charging":false,)"
                               R"("minutes_remaining":135},"cpu":)"));
  EXPECT_TRUE(text->ends_with(R"(,"uptime_seconds":12345})"));

  const auto doc = json::parse(*text);
  ASSERT_TRUE(doc);
  // Compact and sorted: writing the parsed document again gives the same text.
  EXPECT_EQ(json::dump_compact_sorted(json::to_ordered(*doc)), *text);
  expect_sorted_keys(*doc, "document");
  EXPECT_THAT(keys_of(*doc), ElementsAre("battery", "cpu", "cpu_cores", "disks", "memory",
                                         "networks", "uptime_seconds"));
  const json::Value* disks = doc->find("disks");
  ASSERT_NE(disks, nullptr);
  std::vector<std::string> mounts;
  for (const auto& disk : disks->items()) {
    EXPECT_THAT(keys_of(disk), ElementsAre("available_gb", "mount_point", "name", "total_gb",
                                           "usage_percent", "used_gb"));
    mounts.push_back(disk.find("mount_point")->as_string());
  }
  EXPECT_THAT(mounts, ElementsAre("/", "/boot/efi", "/mnt/usb disk", "/home"));
  EXPECT_EQ(disks->items()[2].find("name")->as_string(), "/dev/sda1");
}

TEST_F(LiveMetricsFixture, AnEmptyMachineStillGivesTheWholeDocument) {
  testing::TempDir empty;
  core::FakeClock clock;
  core::FakeSleeper sleeper(clock);
  const auto text = sample_live_system_metrics(platform::SystemInfoSource(empty.path()), sleeper,
                                               std::chrono::milliseconds(500));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"battery":null,"cpu":{"cores":0,"efficiency_cores":[],"name":"Unknown",)"
            R"("per_core":[],"physical_cores":0,"tdp_watts":65,"usage_percent":0.0},)"
            R"("cpu_cores":[],"disks":[],)"
            R"("memory":{"available_gb":0.0,"total_gb":0.0,"usage_percent":0.0,"used_gb":0.0},)"
            R"("networks":[],"uptime_seconds":0})");
}

// Only a processor with cores of two kinds names efficiency cores; the rated power is that of this
// processor's own profile.
TEST_F(LiveMetricsFixture, EfficiencyCoresOnlyWhereTheProcessorHasTwoKinds) {
  core::FakeClock clock;
  core::FakeSleeper sleeper(clock);
  const auto cpu_of = [&] {
    const auto text = sample_live_system_metrics(source, sleeper, std::chrono::milliseconds(500));
    EXPECT_TRUE(text);
    const auto doc = json::parse(text.value_or("{}"));
    return json::dump_compact_sorted(
               json::to_ordered(*doc->find("cpu")->find("efficiency_cores"))) +
           " " + std::to_string(doc->find("cpu")->find("tdp_watts")->as_uint());
  };
  EXPECT_EQ(cpu_of(), "[] 15");
  testing::write_file(root / "sys/devices/cpu_atom/cpus", "2-3\n");
  EXPECT_EQ(cpu_of(), "[] 15");  // no performance-core unit: not a processor of two kinds
  testing::write_file(root / "sys/devices/cpu_core/cpus", "0-1\n");
  EXPECT_EQ(cpu_of(), "[2,3] 15");
  testing::write_file(root / "sys/devices/cpu_atom/cpus", "1,3\n");
  EXPECT_EQ(cpu_of(), "[1,3] 15");

  // The reference follows the brand: an 8-core server processor the table does not know.
  std::filesystem::remove_all(root / "sys/devices/cpu_atom");
  testing::write_file(root / "proc/cpuinfo",
                      "processor\t: 0\nmodel name\t: AMD EPYC 7763 64-Core Processor\n");
  EXPECT_EQ(cpu_of(), "[] 65");
}

TEST(LiveMetricsDisks, FiguresInGbOfTwoToTheThirtyBytesWithOneDecimal) {
  constexpr std::uint64_t kGb = 1ull << 30;
  const std::uint64_t just_over = 128 * kGb + kGb / 20 + 1;  // 128.05 and a byte
  const std::vector<platform::DiskInfo> disks{
      {"/dev/nvme0n1p2", "/", "ext4", 512 * kGb, just_over, just_over},
      {"/dev/sdb1", "/media/empty", "vfat", 0, 0, 0},
      {"bad\xff name", "/mnt/caf\xe9", "ext4", 10 * kGb, 10 * kGb, 10 * kGb},
  };
  EXPECT_EQ(json::dump_compact_sorted(disks_to_json(disks)),
            R"([{"available_gb":128.1,"mount_point":"/","name":"/dev/nvme0n1p2",)"
            R"("total_gb":512.0,"usage_percent":75.0,"used_gb":383.9},)"
            R"({"available_gb":0.0,"mount_point":"/media/empty","name":"/dev/sdb1",)"
            R"("total_gb":0.0,"usage_percent":0.0,"used_gb":0.0},)"
            R"({"available_gb":10.0,"mount_point":"/mnt/caf)"
            "\xef\xbf\xbd"
            R"(","name":"bad)"
            "\xef\xbf\xbd"
            R"( name","total_gb":10.0,"usage_percent":0.0,"used_gb":0.0}])");
}

// Blocks the file system keeps back for the system are not used space, as the system's tools
// count it: 252 GB of which 217 are free and 204.2 available is 35 GB used.
TEST(LiveMetricsDisks, UsedSpaceIsTheTotalLessAllFreeSpace) {
  constexpr std::uint64_t kGb = 1ull << 30;
  const std::vector<platform::DiskInfo> disks{
      {"/dev/sda2", "/", "ext4", 252 * kGb, 204 * kGb + kGb / 5, 217 * kGb}};
  EXPECT_EQ(json::dump_compact_sorted(disks_to_json(disks)),
            R"([{"available_gb":204.2,"mount_point":"/","name":"/dev/sda2",)"
            R"("total_gb":252.0,"usage_percent":13.9,"used_gb":35.0}])");
}

}  // namespace
}  // namespace tovra::metrics
