#include "metrics/process_power_rows.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tovra::metrics {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

platform::ProcessInfo process(std::string name, float usage, std::uint64_t memory) {
  platform::ProcessInfo p;
  p.name = std::move(name);
  p.cpu_usage = usage;
  p.memory_bytes = memory;
  return p;
}

TEST(ProcessEnergyRow, SharesTheRatedPowerAndPricesMemory) {
  const struct {
    platform::ProcessInfo process;
    double rated;
    std::size_t processors;
    const char* row;
  } cases[] = {
      {process("game", 25.0f, 512 * kMiB), 45, 8,
       R"({"cpu_percent":25.0,"memory_mb":512.0,"name":"game","watts":1.594})"},
      {process("idle", 0.0f, 512 * kMiB), 45, 8,
       R"({"cpu_percent":0.0,"memory_mb":512.0,"name":"idle","watts":0.188})"},
      {process("nothing", 0.0f, 0), 15, 4,
       R"({"cpu_percent":0.0,"memory_mb":0.0,"name":"nothing","watts":0.0})"},
      // Four busy processors of eight: half the package.
      {process("build", 400.0f, 0), 65, 8,
       R"({"cpu_percent":400.0,"memory_mb":0.0,"name":"build","watts":32.5})"},
      {process("odd", 12.34f, 1'500'000), 15, 4,
       R"({"cpu_percent":12.3,"memory_mb":1.4,"name":"odd","watts":0.463})"},
      // No processor listed: the share divides by nothing.
      {process("lost", 10.0f, 512 * kMiB), 15, 0,
       R"({"cpu_percent":10.0,"memory_mb":512.0,"name":"lost","watts":null})"},
      {process("bad\xff", 0.0f, 0), 15, 4,
       R"({"cpu_percent":0.0,"memory_mb":0.0,"name":"bad\ufffd","watts":0.0})"},
  };
  for (const auto& c : cases) {
    const auto row = process_energy_row(c.process, c.rated, c.processors, 0.375);
    EXPECT_EQ(row.dump(-1, ' ', true), SortedJson::parse(c.row).dump(-1, ' ', true))
        << c.process.name;
  }
}

std::vector<SortedJson> rows(std::initializer_list<const char*> texts) {
  std::vector<SortedJson> out;
  for (const char* t : texts) out.push_back(SortedJson::parse(t));
  return out;
}

TEST(SortProcessRowsByWatts, LargestFirstStableAndNonNumbersAsZero) {
  const struct {
    std::vector<SortedJson> in;
    std::vector<SortedJson> out;
  } cases[] = {
      {{}, {}},
      {rows({R"({"n":1,"watts":1})", R"({"n":2,"watts":3.5})", R"({"n":3,"watts":2})"}),
       rows({R"({"n":2,"watts":3.5})", R"({"n":3,"watts":2})", R"({"n":1,"watts":1})"})},
      // Equal keys keep their order; null, text, a missing key and a non-object count as 0.
      {rows({R"({"n":1,"watts":null})", R"({"n":2,"watts":0.5})", R"({"n":3,"watts":0})",
             R"({"n":4})", R"({"n":5,"watts":0.5})", R"({"n":6,"watts":"9"})", "7",
             R"({"n":8,"watts":-1})"}),
       rows({R"({"n":2,"watts":0.5})", R"({"n":5,"watts":0.5})", R"({"n":1,"watts":null})",
             R"({"n":3,"watts":0})", R"({"n":4})", R"({"n":6,"watts":"9"})", "7",
             R"({"n":8,"watts":-1})"})},
  };
  for (const auto& c : cases) {
    auto got = c.in;
    sort_process_rows_by_watts(got);
    EXPECT_EQ(got, c.out);
  }
}

TEST(SortProcessRowsByWatts, ANaNCountsAsZero) {
  auto got = rows({R"({"n":1,"watts":0})", R"({"n":2,"watts":1})", R"({"n":3,"watts":0})"});
  got[0]["watts"] = std::numeric_limits<double>::quiet_NaN();
  sort_process_rows_by_watts(got);
  EXPECT_EQ(got[0]["n"], 2);
  EXPECT_EQ(got[1]["n"], 1);
  EXPECT_EQ(got[2]["n"], 3);
}

TEST(TopProcessRows, KeepsTheTenHighest) {
  for (const std::size_t count : {25u, 10u, 3u, 0u}) {
    std::vector<platform::ProcessInfo> processes;
    for (std::size_t i = 0; i < count; ++i)
      processes.push_back(process("p" + std::to_string(i), static_cast<float>(i), 0));
    const auto top = top_process_rows(processes, 100, 1, 0.375, 10);
    ASSERT_EQ(top.size(), std::min<std::size_t>(count, 10)) << count;
    for (std::size_t i = 0; i < top.size(); ++i)
      EXPECT_EQ(top[i]["name"], "p" + std::to_string(count - 1 - i));
  }
}

}  // namespace
}  // namespace tovra::metrics
