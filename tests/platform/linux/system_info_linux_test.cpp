#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/system_info.hpp"
#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::FloatEq;
using ::testing::Optional;

namespace fs = std::filesystem;

// A copy of the fixture machine that a test may change between two refreshes.
class FixtureMachine : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path root;
  SystemInfoSource source;

  void SetUp() override {
    root = dir / "machine";
    fs::copy(fs::path(TOVRA_SOURCE_DIR) / "tests/fixtures/system_info/laptop", root,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    source = SystemInfoSource(root);
  }
  void write(const std::string& relative, const std::string& text) {
    testing::write_file(root / relative, text);
  }
};

// A /proc/stat line; nice time stays as the fixture has it (100 for the machine, 25 each).
std::string stat_line(const std::string& name, std::uint64_t user, std::uint64_t system,
                      std::uint64_t idle, std::uint64_t iowait) {
  const std::string nice = name == "cpu" ? "100" : "25";
  return name + " " + std::to_string(user) + " " + nice + " " + std::to_string(system) + " " +
         std::to_string(idle) + " " + std::to_string(iowait) + " 0 0 0 0 0\n";
}

TEST_F(FixtureMachine, ReadsProcessorsBrandAndCores) {
  SystemInfo info(source);
  info.refresh_cpu_all();
  ASSERT_EQ(info.cpus().size(), 4u);
  EXPECT_EQ(info.cpus()[2].name, "cpu2");
  for (const auto& cpu : info.cpus()) {
    EXPECT_EQ(cpu.brand, "11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz");
    EXPECT_EQ(cpu.usage, 0.0f) << "no use before a second refresh";
  }
  EXPECT_EQ(info.global_cpu_usage(), 0.0f);
  EXPECT_THAT(info.physical_core_count(), Optional(2u));
}

TEST_F(FixtureMachine, ProcessorUseIsTheBusyShareBetweenTwoRefreshes) {
  SystemInfo info(source);
  info.refresh_cpu_all();
  // Per processor: busy (user + system) and idle (idle + iowait) ticks since the fixture.
  write("proc/stat", stat_line("cpu", 4000 + 150, 1900 + 110, 30000 + 100, 1000 + 40) +
                         stat_line("cpu0", 1000 + 100, 475, 7500, 250) +                // all busy
                         stat_line("cpu1", 1000 + 25, 475 + 25, 7500 + 40, 250 + 10) +  // 50 %
                         stat_line("cpu2", 1000, 475, 7500 + 60, 250 + 30) +            // idle
                         stat_line("cpu3", 1000 + 25, 475 + 85, 7500, 250) +            // all busy
                         "intr 1 2 3\n");
  info.refresh_cpu_usage();
  // 260 busy of 400 ticks.
  EXPECT_FLOAT_EQ(info.global_cpu_usage(), 65.0f);
  ASSERT_EQ(info.cpus().size(), 4u);
  EXPECT_FLOAT_EQ(info.cpus()[0].usage, 100.0f);
  EXPECT_FLOAT_EQ(info.cpus()[1].usage, 50.0f);
  EXPECT_FLOAT_EQ(info.cpus()[2].usage, 0.0f);
  EXPECT_FLOAT_EQ(info.cpus()[3].usage, 100.0f);
  EXPECT_EQ(info.cpus()[0].brand, "11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz")
      << "a cheap refresh keeps the brand texts";

  // No tick passed: the last figure stands rather than a made-up 0.
  info.refresh_cpu_usage();
  EXPECT_FLOAT_EQ(info.global_cpu_usage(), 65.0f);

  // Counters that went backwards (a restored virtual machine) read as no use, never as a wrap.
  write("proc/stat", stat_line("cpu", 10, 10, 100, 0) + stat_line("cpu0", 1, 1, 10, 0));
  info.refresh_cpu_usage();
  EXPECT_EQ(info.global_cpu_usage(), 0.0f);
  ASSERT_EQ(info.cpus().size(), 1u) << "processors that went offline leave the list";
  EXPECT_EQ(info.cpus()[0].usage, 0.0f);
  // From there on, counting resumes from the new figures.
  write("proc/stat",
        stat_line("cpu", 10 + 30, 10 + 10, 100 + 60, 0) + stat_line("cpu0", 1, 1, 10, 0));
  info.refresh_cpu_usage();
  EXPECT_FLOAT_EQ(info.global_cpu_usage(), 40.0f);
}

TEST_F(FixtureMachine, MemoryTotalAndAvailable) {
  SystemInfo info(source);
  info.refresh_memory();
  EXPECT_EQ(info.total_memory_bytes(), 16ull << 30);
  EXPECT_EQ(info.available_memory_bytes(), 6553600ull * 1024);

  // Without MemAvailable (old kernels) the free memory is all we know.
  write("proc/meminfo", "MemTotal: 1000 kB\nMemFree: 250 kB\n");
  info.refresh_memory();
  EXPECT_EQ(info.available_memory_bytes(), 250u * 1024);

  fs::remove(root / "proc/meminfo");
  info.refresh_memory();
  EXPECT_EQ(info.total_memory_bytes(), 0u);
  EXPECT_EQ(info.available_memory_bytes(), 0u);
}

TEST_F(FixtureMachine, DisksAreRealMountsWithTheirSpace) {
  const auto disks = list_disks(source);
  std::vector<std::string> mounts;
  for (const auto& d : disks) mounts.push_back(d.mount_point);
  // Pseudo and in-memory file systems, snap images, bind-mounted files and mount points that
  // cannot be read are left out; an escaped blank is decoded.
  EXPECT_THAT(mounts, ElementsAre("/", "/boot/efi", "/mnt/usb disk", "/home"));
  ASSERT_EQ(disks.size(), 4u);
  EXPECT_EQ(disks[0].name, "/dev/nvme0n1p2");
  EXPECT_EQ(disks[0].file_system, "ext4");
  EXPECT_EQ(disks[2].name, "/dev/sda1");
  EXPECT_EQ(disks[2].file_system, "exfat");
  for (const auto& d : disks) {
    EXPECT_GT(d.total_bytes, 0u) << d.mount_point;
    EXPECT_LE(d.available_bytes, d.total_bytes) << d.mount_point;
    // Free space holds what is available and what is kept back for the system.
    EXPECT_GE(d.free_bytes, d.available_bytes) << d.mount_point;
    EXPECT_LE(d.free_bytes, d.total_bytes) << d.mount_point;
  }
}

TEST_F(FixtureMachine, NetworkCountersKeepTheRefreshBefore) {
  NetworkInterfaces list(source);
  ASSERT_EQ(list.list().size(), 2u) << "loopback is not listed";
  EXPECT_EQ(list.list()[0].name, "eth0");
  EXPECT_EQ(list.list()[0].received_bytes, 7000000u);
  EXPECT_EQ(list.list()[0].previous_received_bytes, 7000000u);
  EXPECT_EQ(list.list()[1].name, "wlan0");
  EXPECT_EQ(list.list()[1].transmitted_bytes, 1000000u);

  write("proc/net/dev",
        "Inter-|   Receive  |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes ...\n"
        "    lo:  600000 1 0 0 0 0 0 0 600000 1 0 0 0 0 0 0\n"
        "  eth0: 7100000 1 0 0 0 0 0 0 3050000 1 0 0 0 0 0 0\n"
        "  usb0:     300 1 0 0 0 0 0 0     400 1 0 0 0 0 0 0\n");
  list.refresh();
  ASSERT_EQ(list.list().size(), 2u) << "wlan0 is gone, usb0 is new";
  const auto& eth = list.list()[0];
  EXPECT_EQ(eth.name, "eth0");
  EXPECT_EQ(eth.received_bytes, 7100000u);
  EXPECT_EQ(eth.previous_received_bytes, 7000000u);
  EXPECT_EQ(eth.transmitted_bytes, 3050000u);
  EXPECT_EQ(eth.previous_transmitted_bytes, 3000000u);
  const auto& usb = list.list()[1];
  EXPECT_EQ(usb.name, "usb0");
  EXPECT_EQ(usb.previous_received_bytes, usb.received_bytes);
  EXPECT_EQ(usb.previous_transmitted_bytes, usb.transmitted_bytes);

  fs::remove(root / "proc/net/dev");
  list.refresh();
  EXPECT_TRUE(list.list().empty());
}

TEST_F(FixtureMachine, TemperatureSensorsInDeviceAndSensorOrder) {
  const auto sensors = list_components(source);
  std::vector<std::string> labels;
  for (const auto& s : sensors) labels.push_back(s.label);
  // hwmon10 sorts after hwmon2; an unreadable reading is skipped; a device without a name uses
  // its folder's, a sensor without a label its file's.
  EXPECT_THAT(labels, ElementsAre("coretemp Package id 0", "coretemp Core 0", "acpitz temp1",
                                  "nvme Composite", "hwmon10 temp3"));
  ASSERT_EQ(sensors.size(), 5u);
  EXPECT_FLOAT_EQ(sensors[0].temperature_c, 45.0f);
  EXPECT_FLOAT_EQ(sensors[0].max_c, 45.0f);
  EXPECT_THAT(sensors[0].critical_c, Optional(FloatEq(100.0f)));
  EXPECT_FLOAT_EQ(sensors[1].temperature_c, 43.5f);
  EXPECT_EQ(sensors[1].critical_c, std::nullopt);
  EXPECT_FLOAT_EQ(sensors[3].temperature_c, 38.85f);
  EXPECT_FLOAT_EQ(sensors[4].temperature_c, -5.0f);

  // Thermal zones count only where hwmon lists nothing.
  write("sys/class/thermal/thermal_zone0/type", "acpitz\n");
  write("sys/class/thermal/thermal_zone0/temp", "27800\n");
  write("sys/class/thermal/thermal_zone1/temp", "51250\n");  // no type: the folder's name
  write("sys/class/thermal/thermal_zone2/type", "x86_pkg_temp\n");
  write("sys/class/thermal/thermal_zone2/temp", "\n");  // unreadable: skipped
  write("sys/class/thermal/thermal_zone10/type", "iwlwifi_1\n");
  write("sys/class/thermal/thermal_zone10/temp", "-2000\n");
  write("sys/class/thermal/cooling_device0/type", "Processor\n");
  EXPECT_EQ(list_components(source).size(), 5u);

  fs::remove_all(root / "sys/class/hwmon");
  const auto zones = list_components(source);
  labels.clear();
  for (const auto& z : zones) labels.push_back(z.label);
  EXPECT_THAT(labels, ElementsAre("acpitz", "thermal_zone1", "iwlwifi_1"));
  ASSERT_EQ(zones.size(), 3u);
  EXPECT_FLOAT_EQ(zones[1].temperature_c, 51.25f);
  EXPECT_FLOAT_EQ(zones[1].max_c, 51.25f);
  EXPECT_FLOAT_EQ(zones[2].temperature_c, -2.0f);

  fs::remove_all(root / "sys/class/thermal");
  EXPECT_TRUE(list_components(source).empty());
}

TEST_F(FixtureMachine, UptimeInWholeSeconds) {
  EXPECT_THAT(uptime_seconds(source), Optional(12345u));
  fs::remove(root / "proc/uptime");
  EXPECT_EQ(uptime_seconds(source), std::nullopt);
}

TEST_F(FixtureMachine, ProcessesWithParentsNamesAndPaths) {
  SystemInfo info(source);
  info.refresh_processes();
  const auto& list = info.processes();
  ASSERT_EQ(list.size(), 3u) << "folders that are no process id are skipped";

  EXPECT_EQ(list[0].pid, 1u);
  EXPECT_EQ(list[0].parent_pid, std::nullopt) << "started by the kernel";
  EXPECT_EQ(list[0].name, "systemd");
  EXPECT_EQ(list[0].exe_path, fs::path("/usr/lib/systemd/systemd"));
  EXPECT_GE(list[0].memory_bytes, 3000u * 4096);
  EXPECT_EQ(list[0].memory_bytes % 4096, 0u);

  EXPECT_EQ(list[1].pid, 77u);
  EXPECT_THAT(list[1].parent_pid, Optional(2u));
  EXPECT_EQ(list[1].name, "kworker/3:1-events");
  EXPECT_EQ(list[1].exe_path, std::nullopt);
  EXPECT_EQ(list[1].memory_bytes, 0u);

  // The kernel's 15-byte name, holding ") (", is completed from the executable.
  EXPECT_EQ(list[2].pid, 4242u);
  EXPECT_THAT(list[2].parent_pid, Optional(1u));
  EXPECT_EQ(list[2].name, "Web Content) (x)");
  EXPECT_EQ(list[2].run_time_seconds, 12345u - 2345u);
  for (const auto& p : list) {
    EXPECT_EQ(p.cpu_usage, 0.0f) << p.pid;
    EXPECT_EQ(p.disk_read_bytes, 0u) << p.pid;
  }
}

TEST_F(FixtureMachine, ProcessUseAndDiskTrafficSinceThePreviousRefresh) {
  SystemInfo info(source);
  info.refresh_processes();

  // 400 machine ticks over 4 processors: 100 ticks of one processor passed.
  write("proc/stat", stat_line("cpu", 4000 + 300, 1900, 30000 + 100, 1000) +
                         stat_line("cpu0", 1, 1, 1, 1) + stat_line("cpu1", 1, 1, 1, 1) +
                         stat_line("cpu2", 1, 1, 1, 1) + stat_line("cpu3", 1, 1, 1, 1));
  // 4242 used 50 ticks (30 user, 20 system) and read 500000 bytes.
  write("proc/4242/stat",
        "4242 (Web Content) (x) R 1 4242 4242 0 -1 4194560 1000 2000 10 20 1530 520 5 6 20 0 30 0 "
        "234500 900000000 2500 18446744073709551615 1 1 0 0 0 0 0 4096 1260 0 0 0 3 0 0 0 0 0 0\n");
  write("proc/4242/io", "read_bytes: 1500000\nwrite_bytes: 2000000\n");
  // Id 77 now belongs to a new process (another start time) that already used 1000 ticks.
  write("proc/77/stat",
        "77 (worker) S 1 0 0 0 -1 0 0 0 0 0 900 100 0 0 20 0 1 0 99999 0 10 "
        "18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 3 0 0 0 0 0 0\n");
  // Id 1 has ended.
  fs::remove_all(root / "proc/1");

  info.refresh_processes();
  const auto& list = info.processes();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].pid, 77u);
  EXPECT_EQ(list[0].name, "worker");
  EXPECT_EQ(list[0].cpu_usage, 0.0f) << "a reused id is a new process, not 1000 % use";
  EXPECT_EQ(list[1].pid, 4242u);
  EXPECT_FLOAT_EQ(list[1].cpu_usage, 50.0f);
  EXPECT_EQ(list[1].disk_read_bytes, 500000u);
  EXPECT_EQ(list[1].disk_written_bytes, 0u);
}

TEST_F(FixtureMachine, AnEmptyRootIsAMachineWithNothingToReport) {
  const SystemInfoSource empty(dir / "nothing");
  SystemInfo info(empty);
  info.refresh_cpu_all();
  info.refresh_memory();
  info.refresh_processes();
  EXPECT_TRUE(info.cpus().empty());
  EXPECT_EQ(info.physical_core_count(), std::nullopt);
  EXPECT_EQ(info.total_memory_bytes(), 0u);
  EXPECT_TRUE(info.processes().empty());
  EXPECT_TRUE(list_disks(empty).empty());
  EXPECT_TRUE(NetworkInterfaces(empty).list().empty());
  EXPECT_TRUE(list_components(empty).empty());
  EXPECT_EQ(uptime_seconds(empty), std::nullopt);
}

// ---- the live machine ----

TEST(LiveSystemInfo, ReadsSaneFigures) {
  SystemInfo info;
  info.refresh_cpu_all();
  info.refresh_memory();
  ASSERT_FALSE(info.cpus().empty());
  EXPECT_LE(info.cpus().size(), 4096u);
  if (const auto cores = info.physical_core_count()) {
    EXPECT_GE(*cores, 1u);
    EXPECT_LE(*cores, info.cpus().size());
  }
  EXPECT_GT(info.total_memory_bytes(), 64ull << 20);
  EXPECT_LE(info.available_memory_bytes(), info.total_memory_bytes());

  // Keep one processor busy for a while, then read the use over that time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  volatile std::uint64_t spin = 0;
  while (std::chrono::steady_clock::now() < until) spin = spin + 1;
  info.refresh_cpu_usage();
  EXPECT_GT(info.global_cpu_usage(), 0.0f);
  EXPECT_LE(info.global_cpu_usage(), 100.0f);
  for (const auto& cpu : info.cpus()) {
    EXPECT_GE(cpu.usage, 0.0f);
    EXPECT_LE(cpu.usage, 100.0f);
  }

  const auto disks = list_disks();
  ASSERT_FALSE(disks.empty());
  for (const auto& d : disks) EXPECT_LE(d.available_bytes, d.total_bytes) << d.mount_point;

  const auto up = uptime_seconds();
  ASSERT_TRUE(up.has_value());
  EXPECT_GT(*up, 0u);

  const NetworkInterfaces interfaces;
  for (const auto& i : interfaces.list()) {
    EXPECT_NE(i.name, "lo");
    EXPECT_EQ(i.previous_received_bytes, i.received_bytes);
  }
  for (const auto& c : list_components()) EXPECT_GT(c.temperature_c, -100.0f) << c.label;
}

TEST(LiveSystemInfo, ListsThisProcessWithItsExecutable) {
  SystemInfo info;
  info.refresh_processes();
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const auto& list = info.processes();
  const auto me = std::find_if(list.begin(), list.end(),
                               [&](const ProcessInfo& p) { return p.exe_path == self; });
  ASSERT_NE(me, list.end());
  EXPECT_EQ(me->name, self.filename().string());
  EXPECT_GT(me->memory_bytes, 0u);
  EXPECT_TRUE(me->parent_pid.has_value());
}

// What a sampler pays every 5 s: one refresh of the processor counters, one of the network
// counters. Both must stay far below a millisecond of processor time.
TEST(LiveSystemInfo, SamplerRefreshesAreCheap) {
  constexpr int kRounds = 2000;
  SystemInfo info;
  info.refresh_cpu_usage();
  const std::clock_t cpu_start = std::clock();
  for (int i = 0; i < kRounds; ++i) info.refresh_cpu_usage();
  const double cpu_us =
      1e6 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC / kRounds;

  NetworkInterfaces interfaces;
  const std::clock_t net_start = std::clock();
  for (int i = 0; i < kRounds; ++i) interfaces.refresh();
  const double net_us =
      1e6 * static_cast<double>(std::clock() - net_start) / CLOCKS_PER_SEC / kRounds;

  std::printf("processor-time per refresh: cpu counters %.1f us, network counters %.1f us\n",
              cpu_us, net_us);
  RecordProperty("cpu_refresh_us", std::to_string(cpu_us));
  RecordProperty("network_refresh_us", std::to_string(net_us));
  EXPECT_LT(cpu_us, 500.0);
  EXPECT_LT(net_us, 500.0);
}

}  // namespace
}  // namespace tovra::platform
