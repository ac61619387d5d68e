#include "metrics/health_score.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "metrics/processor_ticks.hpp"
#include "metrics/sampler_test_support.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics {
namespace {

using ::testing::Optional;
using namespace testing_support;
namespace fs = std::filesystem;

constexpr auto H = HealthBand::Healthy;
constexpr auto M = HealthBand::Moderate;
constexpr auto C = HealthBand::Critical;
constexpr std::uint64_t kHour = 3600;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// All measures healthy unless a case says otherwise; disk and GPU present.
HealthInputs calm() {
  return {.disk_percent = 40.0, .cpu_percent = 10.0, .ram_percent = 30.0, .uptime_seconds = kHour};
}

struct ScoreCase {
  std::string name;
  HealthInputs inputs;
  std::optional<double> gpu;
  std::uint32_t score;
  ScoreBand band;
  HealthBand overall;
};

void PrintTo(const ScoreCase& c, std::ostream* os) {
  *os << c.name;
}

HealthInputs with(HealthInputs in, auto change) {
  change(in);
  return in;
}

class HealthScoreCases : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(HealthScoreCases, WeighsBandsRescalesForMissingItemsAndCaps) {
  const auto& c = GetParam();
  const SystemHealthScore s = compute_health_score(c.inputs, c.gpu);
  EXPECT_EQ(s.overall_score, c.score);
  EXPECT_EQ(s.score_band, c.band);
  EXPECT_EQ(s.overall_band, c.overall);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, HealthScoreCases,
    ::testing::Values(
        ScoreCase{"all_healthy", calm(), 10.0, 100, ScoreBand::healthy, H},
        // 25 + 25 + 12 + 15 + 15: one item not healthy, no cap.
        ScoreCase{"memory_80", with(calm(), [](auto& i) { i.ram_percent = 80.0; }), 10.0, 92,
                  ScoreBand::healthy, M},
        // 100 - 0.20 × 80 = 84, one critical item caps at 70.
        ScoreCase{"memory_85_5", with(calm(), [](auto& i) { i.ram_percent = 85.5; }), 10.0, 70,
                  ScoreBand::moderate, C},
        // Raw 86; two items not healthy cap at 85.
        ScoreCase{"memory_80_cpu_60",
                  with(calm(),
                       [](auto& i) {
                         i.ram_percent = 80.0;
                         i.cpu_percent = 60.0;
                       }),
                  10.0, 85, ScoreBand::good, M},
        // 25 + 5 + 20 + 15 + 15 = 80, capped at 70.
        ScoreCase{"disk_95", with(calm(), [](auto& i) { i.disk_percent = 95.0; }), 10.0, 70,
                  ScoreBand::moderate, C},
        // W = 0.6: (0.25 × 20 + 0.2 × 100 + 0.15 × 100) / 0.6 = 66.67, under the cap of 70.
        ScoreCase{"uptime_150h_no_disk_no_gpu",
                  with(calm(),
                       [](auto& i) {
                         i.uptime_seconds = 150 * kHour;
                         i.disk_percent.reset();
                       }),
                  std::nullopt, 67, ScoreBand::moderate, C},
        // W = 0.6: (25 + 12 + 15) / 0.6 = 86.67.
        ScoreCase{"memory_80_no_disk_no_gpu",
                  with(calm(),
                       [](auto& i) {
                         i.ram_percent = 80.0;
                         i.disk_percent.reset();
                       }),
                  std::nullopt, 87, ScoreBand::good, M},
        // W = 0.85 without the GPU: (25 + 25 + 20 + 0.15 × 60) / 0.85 = 92.94.
        ScoreCase{"cpu_60_no_gpu", with(calm(), [](auto& i) { i.cpu_percent = 60.0; }),
                  std::nullopt, 93, ScoreBand::healthy, M},
        // W = 0.75 without the disk: (25 + 20 + 15 + 0.15 × 20) / 0.75 = 84, capped at 70.
        ScoreCase{"gpu_critical_no_disk", with(calm(), [](auto& i) { i.disk_percent.reset(); }),
                  95.0, 70, ScoreBand::moderate, C},
        // A GPU that no one can read does not count, however busy the published value says.
        ScoreCase{"missing_gpu_not_rated", calm(), std::nullopt, 100, ScoreBand::healthy, H},
        ScoreCase{"everything_critical",
                  {95.0, 99.0, 99.0, 200 * kHour},
                  99.0,
                  20,
                  ScoreBand::needs_attention,
                  C},
        ScoreCase{"everything_critical_three_items",
                  {std::nullopt, 99.0, 99.0, 200 * kHour},
                  std::nullopt,
                  20,
                  ScoreBand::needs_attention,
                  C},
        // Three moderate items: 15 + 15 + 12 + 15 + 15 = 72, under the cap of 85.
        ScoreCase{"three_moderate",
                  with(calm(),
                       [](auto& i) {
                         i.disk_percent = 80.0;
                         i.ram_percent = 75.0;
                         i.uptime_seconds = 100 * kHour;
                       }),
                  10.0, 72, ScoreBand::moderate, M},
        ScoreCase{"processor_not_a_number", with(calm(), [](auto& i) { i.cpu_percent = kNaN; }),
                  10.0, 70, ScoreBand::moderate, C},
        // Before the GPU sampler's first pass the GPU reads 0 and rates healthy.
        ScoreCase{"gpu_not_sampled_yet", calm(), 0.0, 100, ScoreBand::healthy, H}),
    [](const auto& info) { return info.param.name; });

TEST(HealthScore, ScoreBandLimits) {
  // The word follows the score at its limits: 90 "healthy", 75..89 "good", 60..74 "moderate".
  struct Case {
    HealthInputs inputs;
    std::optional<double> gpu;
    std::uint32_t score;
    ScoreBand band;
  };
  const Case cases[] = {
      // 25 + 25 + 20 + 15 + 0.15 × 60 = 94.
      {with(calm(), [](auto& i) { i.cpu_percent = 70.0; }), 70.0, 85, ScoreBand::good},
      {with(calm(), [](auto& i) { i.cpu_percent = 70.0; }), 10.0, 94, ScoreBand::healthy},
      // 15 + 25 + 20 + 15 + 15 = 90.
      {with(calm(), [](auto& i) { i.uptime_seconds = 100 * kHour; }), 10.0, 90, ScoreBand::healthy},
      // Uptime and disk moderate: 15 + 15 + 20 + 15 + 15 = 80 < 85.
      {with(calm(),
            [](auto& i) {
              i.uptime_seconds = 100 * kHour;
              i.disk_percent = 80.0;
            }),
       10.0, 80, ScoreBand::good},
      // Uptime critical: 5 + 25 + 20 + 15 + 15 = 80, capped at 70: "moderate" from 60.
      {with(calm(), [](auto& i) { i.uptime_seconds = 121 * kHour; }), 10.0, 70,
       ScoreBand::moderate},
      // 5 + 5 + 20 + 15 + 15 = 60.
      {with(calm(),
            [](auto& i) {
              i.uptime_seconds = 121 * kHour;
              i.disk_percent = 91.0;
            }),
       10.0, 60, ScoreBand::moderate},
      // 5 + 5 + 4 + 15 + 15 = 44.
      {with(calm(),
            [](auto& i) {
              i.uptime_seconds = 121 * kHour;
              i.disk_percent = 91.0;
              i.ram_percent = 90.0;
            }),
       10.0, 44, ScoreBand::needs_attention},
  };
  for (const auto& c : cases) {
    const auto s = compute_health_score(c.inputs, c.gpu);
    EXPECT_EQ(s.overall_score, c.score);
    EXPECT_EQ(s.score_band, c.band) << c.score;
  }
}

TEST(HealthScore, BandLimitsTakeTheBetterBand) {
  struct Case {
    const char* measure;
    double value;
    HealthBand expected;
  };
  const Case cases[] = {
      {"cpu", 50.0, H},  {"cpu", 50.01, M},  {"cpu", 80.0, M},  {"cpu", 80.01, C},
      {"gpu", 50.0, H},  {"gpu", 50.01, M},  {"gpu", 80.0, M},  {"gpu", 80.01, C},
      {"ram", 70.0, H},  {"ram", 70.04, M},  {"ram", 85.0, M},  {"ram", 85.5, C},
      {"disk", 75.0, H}, {"disk", 75.01, M}, {"disk", 90.0, M}, {"disk", 90.01, C},
      {"cpu", kNaN, C},  {"ram", kNaN, C},   {"disk", kNaN, C}, {"gpu", kNaN, C},
      {"cpu", 0.0, H},   {"cpu", -1.0, H},
  };
  for (const auto& c : cases) {
    const std::string m = c.measure;
    const HealthBand band = m == "cpu"   ? cpu_band(c.value)
                            : m == "gpu" ? gpu_band(c.value)
                            : m == "ram" ? ram_band(c.value)
                                         : disk_band(c.value);
    EXPECT_EQ(band, c.expected) << c.measure << " " << c.value;
  }

  // Whole hours count: 72 h 59 min is healthy, 73 h moderate, 121 h critical.
  const std::pair<std::uint64_t, HealthBand> uptimes[] = {
      {0, H}, {262'799, H}, {262'800, M}, {435'599, M}, {435'600, C}, {100'000'000, C}};
  for (const auto& [seconds, expected] : uptimes)
    EXPECT_EQ(uptime_band(seconds), expected) << seconds;
}

TEST(HealthScore, ReportsRoundedFiguresButBandsFromTheUnroundedOnes) {
  HealthInputs in = calm();
  in.ram_percent = 70.04;       // moderate, shown as 70.0
  in.cpu_percent = 12.25;       // half away from zero
  in.disk_percent = 74.96;      // healthy, shown as 75.0
  in.uptime_seconds = 262'740;  // 72 h 59 min: healthy, shown as 73.0
  const auto s = compute_health_score(in, 33.349);
  EXPECT_EQ(s.ram_band, M);
  EXPECT_EQ(s.ram_usage_percent, 70.0);
  EXPECT_EQ(s.cpu_usage_percent, 12.3);
  EXPECT_EQ(s.disk_band, H);
  EXPECT_THAT(s.disk_usage_percent, Optional(75.0));
  EXPECT_EQ(s.uptime_band, H);
  EXPECT_EQ(s.uptime_hours, 73.0);
  EXPECT_THAT(s.gpu_usage_percent, Optional(33.3));
}

TEST(HealthScore, WritesTheRecordInItsDeclaredOrder) {
  HealthInputs in = calm();
  in.disk_percent.reset();
  in.ram_percent = 80.0;
  in.cpu_percent = 12.25;
  in.uptime_seconds = 5400;
  EXPECT_EQ(json::dump_compact(health_score_to_json(compute_health_score(in, std::nullopt))),
            R"({"overall_score":87,"score_band":"good","overall_band":"moderate",)"
            R"("cpu_band":"healthy","ram_band":"moderate","gpu_band":null,"disk_band":null,)"
            R"("uptime_band":"healthy","cpu_usage_percent":12.3,"ram_usage_percent":80.0,)"
            R"("gpu_usage_percent":null,"disk_usage_percent":null,"uptime_hours":1.5,)"
            R"("thresholds":{"ram_healthy_max_pct":70.0,"ram_moderate_max_pct":85.0,)"
            R"("cpu_healthy_max_pct":50.0,"cpu_moderate_max_pct":80.0,)"
            R"("gpu_healthy_max_pct":50.0,"gpu_moderate_max_pct":80.0,)"
            R"("disk_healthy_max_pct":75.0,"disk_moderate_max_pct":90.0,)"
            R"("uptime_healthy_max_hours":72,"uptime_moderate_max_hours":120}})");

  const auto full = health_score_to_json(compute_health_score(calm(), 95.5));
  EXPECT_EQ(full["gpu_band"], "critical");
  EXPECT_EQ(full["gpu_usage_percent"], 95.5);
  EXPECT_EQ(full["disk_band"], "healthy");
  EXPECT_EQ(full["disk_usage_percent"], 40.0);
  EXPECT_EQ(full["overall_score"], 70);

  // A processor figure that is not a number is written as null and rated critical.
  in.cpu_percent = kNaN;
  const auto odd = health_score_to_json(compute_health_score(in, std::nullopt));
  EXPECT_TRUE(odd["cpu_usage_percent"].is_null());
  EXPECT_EQ(odd["cpu_band"], "critical");
}

TEST(HealthScore, GpuReadingFollowsTheSourceInSinglePrecision) {
  EXPECT_EQ(health_gpu_percent(GpuSource::unavailable, 9000), std::nullopt);
  EXPECT_THAT(health_gpu_percent(GpuSource::nvidia, 5025), Optional(50.25));
  EXPECT_THAT(health_gpu_percent(GpuSource::intel_igpu, 0), Optional(0.0));
  // 1234 / 100 in 32 bits, widened: not the 64-bit 12.34, but shown as 12.3 all the same.
  const auto igpu = health_gpu_percent(GpuSource::intel_igpu, 1234);
  ASSERT_TRUE(igpu);
  EXPECT_EQ(*igpu, static_cast<double>(12.34f));
  EXPECT_NE(*igpu, 12.34);
  EXPECT_THAT(compute_health_score(calm(), igpu).gpu_usage_percent, Optional(12.3));
}

class SampleHealthInputs : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path root = copy_system_fixture("laptop", dir.path());
  platform::SystemInfoSource source{root};
};

TEST_F(SampleHealthInputs, ProcessorOverTheWindowMemoryFirstDiskAndUptime) {
  const std::vector<Ticks> before(4, {1000, 10000}), after(4, {1003, 10008});
  testing::write_file(root / "proc/stat", proc_stat(before));
  TickingSleeper sleeper(root / "proc/stat", proc_stat(after));
  const HealthInputs in = sample_health_inputs(source, sleeper, std::chrono::milliseconds(500));

  ASSERT_EQ(sleeper.slept.size(), 1u);
  EXPECT_EQ(sleeper.slept[0], std::chrono::milliseconds(500));
  EXPECT_EQ(in.cpu_percent, static_cast<double>(37.5f));
  // 16 GiB with 6.25 GiB available.
  EXPECT_DOUBLE_EQ(in.ram_percent, 60.9375);
  // The fixture's first disk is its root, mounted on the test's own file system.
  const auto disks = platform::list_disks(source);
  ASSERT_FALSE(disks.empty());
  EXPECT_EQ(disks.front().mount_point, "/");
  ASSERT_TRUE(in.disk_percent);
  EXPECT_GE(*in.disk_percent, 0.0);
  EXPECT_LE(*in.disk_percent, 100.0);
  EXPECT_EQ(in.uptime_seconds, 12345u);
}

TEST_F(SampleHealthInputs, NothingToReadGivesZerosAndNoDisk) {
  fs::remove(root / "proc/mounts");
  fs::remove(root / "proc/meminfo");
  fs::remove(root / "proc/uptime");
  // The fixture's counters stay as they are: no ticks pass in the window.
  TickingSleeper sleeper(root / "proc/stat", testing::read_file(root / "proc/stat"));
  const HealthInputs in = sample_health_inputs(source, sleeper, std::chrono::milliseconds(500));
  EXPECT_EQ(in.disk_percent, std::nullopt);
  EXPECT_EQ(in.ram_percent, 0.0);
  EXPECT_EQ(in.cpu_percent, 0.0);
  EXPECT_EQ(in.uptime_seconds, 0u);
  const auto s = compute_health_score(in, std::nullopt);
  EXPECT_EQ(s.overall_score, 100u);
  EXPECT_EQ(s.disk_band, std::nullopt);
}

TEST(HealthScore, HealthBandWords) {
  for (auto band : {HealthBand::Healthy, HealthBand::Moderate, HealthBand::Critical}) {
    const json::Ordered word = serialize_health_band(band);
    ASSERT_TRUE(word.is_string());
    EXPECT_EQ(from_value_health_band(json::Value::string(word.get<std::string>())), band);
  }
  EXPECT_EQ(serialize_health_band(HealthBand::Moderate).dump(), "\"moderate\"");
  EXPECT_FALSE(from_value_health_band(json::Value::string("CRITICAL")));
  EXPECT_FALSE(from_value_health_band(json::Value::null()));
}

}  // namespace
}  // namespace tovra::metrics
