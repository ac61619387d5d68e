// The figures the service makes of two readings, whichever reader took them: here a machine in
// memory whose times count in 100 ns, as the Windows reader's do.
#include "platform/system_info.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_system_reader.hpp"

namespace tovra::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;

constexpr std::uint64_t kSecond = 10'000'000;  // 100 ns units

ProcessReading process(std::uint32_t pid, std::uint64_t cpu_time, std::uint64_t start = 7,
                       std::uint64_t read = 0, std::uint64_t written = 0) {
  ProcessReading reading;
  reading.info.pid = pid;
  reading.info.name = "p" + std::to_string(pid) + ".exe";
  reading.start_mark = start;
  reading.cpu_time = cpu_time;
  reading.read_bytes = read;
  reading.written_bytes = written;
  return reading;
}

struct ProcessCase {
  std::string name;
  ProcessReading before;
  ProcessReading after;
  float cpu_usage;
  std::uint64_t read;
  std::uint64_t written;
};

void PrintTo(const ProcessCase& c, std::ostream* os) {
  *os << c.name;
}

class ProcessFigures : public ::testing::TestWithParam<ProcessCase> {};

// Four processors, one second of wall time between the refreshes: the machine's total moves by
// four processor-seconds, so one processor-second used is 100 %.
TEST_P(ProcessFigures, ComeFromTheTimeAndBytesBetweenTwoRefreshes) {
  const auto& c = GetParam();
  testing::FakeMachineSource machine;
  machine.reader->set_processors(4, {kSecond, 10 * kSecond});
  machine.reader->process_table[c.before.info.pid] = c.before;
  SystemInfo info(machine.source);
  info.refresh_processes();
  machine.reader->set_processors(4, {2 * kSecond, 11 * kSecond});
  machine.reader->process_table.clear();
  machine.reader->process_table[c.after.info.pid] = c.after;
  info.refresh_processes();
  ASSERT_EQ(info.processes().size(), 1u);
  const auto& p = info.processes().front();
  EXPECT_THAT(p.cpu_usage, FloatEq(c.cpu_usage));
  EXPECT_EQ(p.disk_read_bytes, c.read);
  EXPECT_EQ(p.disk_written_bytes, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessFigures,
    ::testing::Values(
        ProcessCase{"half_a_processor", process(1, kSecond), process(1, kSecond + kSecond / 2),
                    50.0f, 0, 0},
        ProcessCase{"two_processors_busy", process(1, 0), process(1, 2 * kSecond), 200.0f, 0, 0},
        // More than every processor can give is a counting glitch, held at the machine's limit.
        ProcessCase{"capped_at_all_processors", process(1, 0), process(1, 9 * kSecond), 400.0f, 0,
                    0},
        ProcessCase{"bytes_since_the_previous_refresh", process(1, 0, 7, 1000, 50),
                    process(1, 0, 7, 4000, 80), 0.0f, 3000, 30},
        // The same id with another start is another process: nothing of the old one counts.
        ProcessCase{"reused_id", process(1, 0, 7, 1000, 50), process(1, kSecond, 8, 4000, 80), 0.0f,
                    0, 0},
        ProcessCase{"counters_going_back_count_nothing", process(1, kSecond, 7, 4000, 80),
                    process(1, kSecond / 2, 7, 1000, 50), 0.0f, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST(SystemInfoFromAReader, ProcessorUsageBrandsAndMemory) {
  testing::FakeMachineSource machine;
  auto& reader = *machine.reader;
  reader.times.machine = ProcessorTimes{0, 0};
  reader.times.each = {{"cpu0", {0, 0}}, {"cpu1", {0, 0}}};
  reader.brands = {{"cpu0", "Brand A"}};
  reader.memory_reading = {16ull << 30, 6ull << 30};
  SystemInfo info(machine.source);
  info.refresh_cpu_all();
  info.refresh_memory();
  EXPECT_EQ(info.global_cpu_usage(), 0.0f);  // nothing to compare with yet

  reader.times.machine = ProcessorTimes{kSecond, 4 * kSecond};
  reader.times.each = {{"cpu0", {kSecond, 2 * kSecond}}, {"cpu1", {0, 2 * kSecond}}};
  info.refresh_cpu_usage();
  EXPECT_THAT(info.global_cpu_usage(), FloatEq(25.0f));
  ASSERT_EQ(info.cpus().size(), 2u);
  EXPECT_THAT(info.cpus()[0].usage, FloatEq(50.0f));
  EXPECT_THAT(info.cpus()[1].usage, FloatEq(0.0f));
  // A processor the reader names no brand for takes the first one's.
  EXPECT_EQ(info.cpus()[1].brand, "Brand A");
  EXPECT_EQ(info.total_memory_bytes(), 16ull << 30);
  EXPECT_EQ(info.available_memory_bytes(), 6ull << 30);
}

TEST(NetworkInterfacesFromAReader, LoopbackIsAskedOnceAndNeverListed) {
  testing::FakeMachineSource machine;
  auto& reader = *machine.reader;
  reader.loopback_names = {"lo"};
  reader.interface_list = {{"lo", 5, 5}, {"Ethernet", 100, 10}};
  NetworkInterfaces list(machine.source);
  reader.interface_list = {{"lo", 9, 9}, {"Ethernet", 150, 30}, {"Wi-Fi", 7, 3}};
  list.refresh();
  ASSERT_EQ(list.list().size(), 2u);
  EXPECT_EQ(list.list()[0].name, "Ethernet");
  EXPECT_EQ(list.list()[0].previous_received_bytes, 100u);
  EXPECT_EQ(list.list()[0].received_bytes, 150u);
  // New at this refresh: it starts from its own totals.
  EXPECT_EQ(list.list()[1].previous_transmitted_bytes, 3u);
  EXPECT_THAT(reader.loopback_questions, ElementsAre("lo", "Ethernet", "Wi-Fi"));
}

TEST(ThermalZone, WholeKelvinsLessTheFreezingPoint) {
  EXPECT_EQ(thermal_zone_celsius(3032), 29.85f);
  EXPECT_EQ(thermal_zone_celsius(3039), 29.85f);  // the tenth is dropped, not rounded
  EXPECT_EQ(thermal_zone_celsius(2981), 24.85f);
}

}  // namespace
}  // namespace tovra::platform
