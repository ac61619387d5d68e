// The agent's system summary: band limits, the overall rating, the choice of the system disk, the
// processor sensors, and the battery script's output.
#include "agent/scan/agent_system_step.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::agent {
namespace {

using platform::ComponentTemperature;
using platform::DiskInfo;
using ::testing::Optional;

constexpr std::uint64_t kGb = 1ull << 30;

// Readings that are healthy everywhere unless a case changes them.
SystemReadings calm() {
  SystemReadings r;
  r.memory_total_bytes = 1000;
  r.memory_available_bytes = 500;
  r.disks = {{"/dev/sda1", "/", "ext4", 1000, 500, 500}};
  r.uptime_seconds = 3600;
  return r;
}

TEST(SystemSummary, MemoryAndDiskBandsTakeTheBetterBandOnALimit) {
  const struct {
    std::uint64_t memory_available;  // of 1000
    std::uint64_t disk_available;    // of 1000
    HealthBand ram;
    HealthBand disk;
    const char* overall;
  } cases[] = {
      {300, 500, HealthBand::Healthy, HealthBand::Healthy, "good"},       // 70.0 %
      {299, 500, HealthBand::Moderate, HealthBand::Healthy, "warning"},   // 70.1 %
      {150, 500, HealthBand::Moderate, HealthBand::Healthy, "warning"},   // 85.0 %
      {149, 500, HealthBand::Critical, HealthBand::Healthy, "critical"},  // 85.1 %
      {500, 250, HealthBand::Healthy, HealthBand::Healthy, "good"},       // disk 75.0 %
      {500, 100, HealthBand::Healthy, HealthBand::Moderate, "warning"},   // 90.0 %
      {500, 95, HealthBand::Healthy, HealthBand::Critical, "critical"},   // 90.5 %
      {1200, 2000, HealthBand::Healthy, HealthBand::Healthy, "good"},     // more free than total
  };
  for (const auto& c : cases) {
    auto r = calm();
    r.memory_available_bytes = c.memory_available;
    r.disks[0].available_bytes = c.disk_available;
    r.disks[0].free_bytes = c.disk_available;
    const auto s = agent_system_summary_from(r, std::nullopt);
    EXPECT_EQ(s.ram_band, c.ram) << c.memory_available;
    EXPECT_EQ(s.disk_band, c.disk) << c.disk_available;
    EXPECT_EQ(s.overall_health, c.overall) << c.memory_available << " " << c.disk_available;
  }
}

TEST(SystemSummary, DiskUseCountsTheBlocksKeptBackForTheSystemAsFree) {
  auto r = calm();
  r.disks[0].available_bytes = 50;  // of 1000; 100 more are kept back for the system
  r.disks[0].free_bytes = 150;
  const auto s = agent_system_summary_from(r, std::nullopt);
  EXPECT_DOUBLE_EQ(s.disk_used_percent, 85.0);
}

TEST(SystemSummary, UptimeBandUsesRoundedHoursAndKeepsTheExactFigure) {
  const struct {
    std::uint64_t seconds;
    HealthBand band;
    const char* overall;
  } cases[] = {
      {72 * 3600 + 1440, HealthBand::Healthy, "good"},        // 72.4 h
      {72 * 3600 + 1800, HealthBand::Moderate, "warning"},    // 72.5 h: 73
      {120 * 3600 + 1764, HealthBand::Moderate, "warning"},   // 120.49 h
      {120 * 3600 + 1800, HealthBand::Critical, "critical"},  // 120.5 h: 121
  };
  for (const auto& c : cases) {
    auto r = calm();
    r.uptime_seconds = c.seconds;
    const auto s = agent_system_summary_from(r, std::nullopt);
    EXPECT_EQ(s.uptime_band, c.band) << c.seconds;
    EXPECT_EQ(s.overall_health, c.overall) << c.seconds;
    EXPECT_DOUBLE_EQ(s.uptime_hours, static_cast<double>(c.seconds) / 3600.0);
  }
}

TEST(SystemSummary, HotProcessorOrWornBatteryWarnOnlyAboveTheirLimits) {
  const struct {
    float temperature;
    std::optional<double> battery;
    const char* overall;
  } cases[] = {
      {81.0f, std::nullopt, "warning"}, {80.0f, std::nullopt, "good"},
      {50.0f, 69.9, "warning"},         {50.0f, 70.0, "good"},
      {50.0f, 104.0, "good"},
  };
  for (const auto& c : cases) {
    auto r = calm();
    r.components = {{"coretemp Package id 0", c.temperature, c.temperature, std::nullopt}};
    const auto s = agent_system_summary_from(r, c.battery);
    EXPECT_EQ(s.overall_health, c.overall) << c.temperature;
    EXPECT_EQ(s.battery_health_percent, c.battery);
  }
}

TEST(SystemSummary, ProcessorTemperatureIsTheHottestFiniteProcessorSensor) {
  auto r = calm();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  r.components = {{"amdgpu edge", 95.0f, 95.0f, {}},
                  {"nvme Composite", 60.0f, 60.0f, {}},
                  {"k10temp Tctl (CPU)", 61.5f, 61.5f, {}},
                  {"coretemp Core 3", 66.0f, 66.0f, {}},
                  {"coretemp PACKAGE id 0", nan, nan, {}}};
  EXPECT_THAT(agent_system_summary_from(r, std::nullopt).cpu_temp_c, Optional(66.0));
  r.components = {{"amdgpu edge", 95.0f, 95.0f, {}}, {"nvme Composite", 60.0f, 60.0f, {}}};
  EXPECT_EQ(agent_system_summary_from(r, std::nullopt).cpu_temp_c, std::nullopt);
}

TEST(SystemSummary, SystemDiskIsRootOrCThenTheOnlyOrTheLargest) {
  const DiskInfo data{"/dev/sdb1", "/data", "ext4", 500 * kGb, 0};
  const DiskInfo big1{"/dev/sdc1", "/big1", "ext4", 900 * kGb, 0};
  const DiskInfo big2{"/dev/sdd1", "/big2", "ext4", 900 * kGb, 0};
  const DiskInfo root{"/dev/sda1", "/", "ext4", 100 * kGb, 0};
  const DiskInfo c_drive{"C:", "C:\\", "NTFS", 200 * kGb, 0};
  const DiskInfo lower_c{"c:", "c:\\", "NTFS", 300 * kGb, 0};
  EXPECT_EQ(system_disk({data, root})->mount_point, "/");
  EXPECT_EQ(system_disk({lower_c, c_drive, root})->mount_point, "C:\\");
  EXPECT_EQ(system_disk({data})->mount_point, "/data");
  EXPECT_EQ(system_disk({data, big1, big2, lower_c})->mount_point, "/big2");
  EXPECT_EQ(system_disk({}), std::nullopt);
  auto r = calm();
  r.disks.clear();
  r.memory_total_bytes = 0;
  const auto s = agent_system_summary_from(r, std::nullopt);
  EXPECT_EQ(s.disk_used_percent, 0.0);
  EXPECT_EQ(s.ram_used_percent, 0.0);
}

TEST(SystemSummary, FallbackIsUnknownWithZeroFigures) {
  const auto s = fallback_agent_system_summary();
  EXPECT_EQ(s.overall_health, "unknown");
  EXPECT_EQ(s, (AgentSystemSummary{std::nullopt, 0.0, 0.0, std::nullopt, 0.0, "unknown",
                                   HealthBand::Healthy, HealthBand::Healthy, HealthBand::Healthy}));
}

TEST(BatteryHealth, OnlyOneDecimalNumberCounts) {
  const struct {
    std::optional<std::string> output;
    std::optional<double> percent;
  } cases[] = {
      {"87.4", 87.4},         {"  101.2\r\n", 101.2},   {"100", 100.0},
      {"87,4", std::nullopt}, {"", std::nullopt},       {std::nullopt, std::nullopt},
      {"n/a", std::nullopt},  {"87.4 %", std::nullopt}, {"nan", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(battery_health_from_output(c.output), c.percent) << c.output.value_or("<none>");
}

TEST(BatteryHealth, RunsTheScriptAndIgnoresAFailingShell) {
  testing::FakeTools tools;
  tools.install("powershell", {{"BatteryStaticData", "93.5\n", {}, {}, 0}});
  EXPECT_THAT(read_battery_health_percent(), Optional(93.5));
  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args.at(0), "-NoProfile");
  EXPECT_THAT(calls[0].args.at(3), ::testing::HasSubstr("BatteryFullChargedCapacity"));
  tools.install("powershell", {{std::nullopt, "93.5", {}, {}, 1}});
  EXPECT_EQ(read_battery_health_percent(), std::nullopt);
}

TEST(BatteryHealth, NoShellMeansNoFigure) {
  testing::ScopedEnv env;
  env.unset("TOVRA_WINDOWS_TOOLS");
  EXPECT_EQ(read_battery_health_percent(), std::nullopt);
}

}  // namespace
}  // namespace tovra::agent
