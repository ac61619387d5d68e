#include "metrics/cpu_energy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "metrics/sampler_test_support.hpp"
#include "record/agent_state_store.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics {
namespace {

using ::testing::HasSubstr;
using namespace testing_support;
using namespace std::chrono_literals;

struct LoadCase {
  float load;
  std::uint8_t tdp;
  CpuSample expected;
};

TEST(CpuSampleFromLoad, ClampsTheLoadAndPricesItAt85PercentOfTheRatedPower) {
  const LoadCase cases[] = {
      {37.5f, 15, {4.78125f, 37.5f}}, {100.0f, 65, {55.25f, 100.0f}},
      {0.0f, 45, {0.0f, 0.0f}},       {-3.0f, 45, {0.0f, 0.0f}},
      {130.0f, 15, {12.75f, 100.0f}}, {std::numeric_limits<float>::quiet_NaN(), 15, {0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    const CpuSample got = cpu_sample_from_load(c.load, CpuProfile{c.tdp, 0});
    EXPECT_FLOAT_EQ(got.watts, c.expected.watts) << c.load;
    EXPECT_FLOAT_EQ(got.load_percent, c.expected.load_percent) << c.load;
  }
}

TEST(CpuSampleWindow, AveragesTheLastFiveSamples) {
  CpuSampleWindow window;
  const float published[] = {10, 15, 20, 25, 30, 40};
  for (int i = 0; i < 6; ++i) {
    const float watts = 10.0f * static_cast<float>(i + 1);
    const CpuSample mean = smooth_cpu_sample({watts, watts / 2}, window);
    EXPECT_FLOAT_EQ(mean.watts, published[i]) << "sample " << i + 1;
    EXPECT_FLOAT_EQ(mean.load_percent, published[i] / 2) << "sample " << i + 1;
  }
}

TEST(PublishCpuSample, RoundsHalfAwayFromZeroAndSaturates) {
  publish_cpu_sample({4.78125f, 37.5f});
  EXPECT_EQ(cpu_power_milliwatts.load(), 4781u);
  EXPECT_EQ(cpu_utilization_centipercent.load(), 3750u);

  publish_cpu_sample({0.0125f, 0.125f});  // 12.5 mW, 12.5 centipercent
  EXPECT_EQ(cpu_power_milliwatts.load(), 13u);
  EXPECT_EQ(cpu_utilization_centipercent.load(), 13u);

  publish_cpu_sample({-2.0f, std::numeric_limits<float>::quiet_NaN()});
  EXPECT_EQ(cpu_power_milliwatts.load(), 0u);
  EXPECT_EQ(cpu_utilization_centipercent.load(), 0u);

  publish_cpu_sample({1e30f, std::numeric_limits<float>::infinity()});
  EXPECT_EQ(cpu_power_milliwatts.load(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(cpu_utilization_centipercent.load(), std::numeric_limits<std::uint64_t>::max());
}

class CpuEnergyRecord : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  FakeClockScope clock;

  record::DailyMetrics stored() const { return record::load_agent_state().daily_metrics; }
};

TEST_F(CpuEnergyRecord, AddsWattsTimesSecondsToTodayAndKeepsOtherDays) {
  record::AgentState state = record::load_agent_state();
  state.daily_metrics.cpu_joules["2024-06-01"] = 7.0;
  state.daily_metrics.cpu_joules["2024-05-01"] = 9.0;  // more than 30 days before today
  state.daily_metrics.gpu_joules["2024-06-10"] = 3.0;
  ASSERT_TRUE(record::write_agent_state(state));

  record_cpu_energy(4.78125f, 5.0);
  record_cpu_energy(10.0f, 5.0);
  const auto metrics = stored();
  EXPECT_EQ(metrics.cpu_joules,
            (std::map<std::string, double>{{"2024-06-01", 7.0}, {"2024-06-10", 73.90625}}));
  EXPECT_EQ(metrics.gpu_joules.at("2024-06-10"), 3.0) << "other maps are left alone";
}

TEST_F(CpuEnergyRecord, NothingToAddTouchesNoFile) {
  record_cpu_energy(0.0f, 5.0);
  record_cpu_energy(-1.0f, 5.0);
  record_cpu_energy(12.0f, 0.0);
  record_cpu_energy(std::numeric_limits<float>::quiet_NaN(), 5.0);
  EXPECT_FALSE(std::filesystem::exists(agent_state_file(folders)));
}

TEST_F(CpuEnergyRecord, EnergyAfterMidnightGoesToTheNewDate) {
  clock.clock().set_unix(1718063999);  // 2024-06-10 23:59:59 UTC
  record_cpu_energy(2.0f, 5.0);
  clock.clock().advance(2s);
  record_cpu_energy(3.0f, 5.0);
  EXPECT_EQ(stored().cpu_joules,
            (std::map<std::string, double>{{"2024-06-10", 10.0}, {"2024-06-11", 15.0}}));
}

TEST_F(CpuEnergyRecord, AFailedWriteIsLoggedAndLosesOnlyThatPass) {
  // A file where the state folder should be: the folder cannot be made.
  testing::write_file(folders.config_home() / "Tovra", "in the way");
  ::testing::internal::CaptureStderr();
  record_cpu_energy(10.0f, 5.0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("[cpu-energy] persist failed: Failed to create state dir: "));

  std::filesystem::remove(folders.config_home() / "Tovra");
  record_cpu_energy(1.0f, 5.0);
  EXPECT_EQ(stored().cpu_joules, (std::map<std::string, double>{{"2024-06-10", 5.0}}));
}

TEST_F(CpuEnergyRecord, AnInfiniteReadingNeverReachesTheRecord) {
  record_cpu_energy(1.0f, 5.0);
  ::testing::internal::CaptureStderr();
  record_cpu_energy(std::numeric_limits<float>::infinity(), 5.0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("[cpu-energy] persist failed: "));
  EXPECT_EQ(stored().cpu_joules, (std::map<std::string, double>{{"2024-06-10", 5.0}}));
}

TEST_F(CpuEnergyRecord, RealtimeWattsAnswerThePublishedPairAndTheStoredJoules) {
  cpu_power_milliwatts.store(0);
  cpu_utilization_centipercent.store(0);
  CpuRealtimeWatts before = get_cpu_realtime_watts();
  EXPECT_EQ(json::dump_compact(cpu_realtime_watts_to_json(before)),
            "{\"current_watts\":0.0,\"utilization_pct\":0.0,\"accumulated_joules_today\":0.0,"
            "\"accumulated_joules_30d\":0.0}");

  record::AgentState state = record::load_agent_state();
  state.daily_metrics.cpu_joules = {{"2024-06-08", 100.5}, {"2024-06-09", 20.0}};
  ASSERT_TRUE(record::write_agent_state(state));
  publish_cpu_sample({4.78125f, 37.5f});
  const CpuRealtimeWatts no_today = get_cpu_realtime_watts();
  EXPECT_EQ(no_today.accumulated_joules_today, 0.0);
  EXPECT_EQ(no_today.accumulated_joules_30d, 120.5);

  record_cpu_energy(2.0f, 5.0);
  EXPECT_EQ(json::dump_compact(cpu_realtime_watts_to_json(get_cpu_realtime_watts())),
            "{\"current_watts\":4.781,\"utilization_pct\":37.5,\"accumulated_joules_today\":10.0,"
            "\"accumulated_joules_30d\":130.5}");
}

// Drives the loop over a fixture machine whose processors are 50 % busy in the first interval
// and fully busy in the second.
TEST(CpuEnergySamplerLoop, SamplesSmoothsPublishesAndRecordsEveryFiveSeconds) {
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  FakeClockScope clock;
  const auto root = copy_system_fixture("laptop", dir.path());
  const auto stat = [&](std::uint64_t busy, std::uint64_t idle) {
    testing::write_file(root / "proc/stat", "cpu  " + std::to_string(busy) + " 0 0 " +
                                                std::to_string(idle) + " 0 0 0 0 0 0\n");
  };
  stat(1000, 1000);
  auto sleeper = std::make_shared<ScriptedSleeper>(3, [&](int n) {
    if (n == 1) stat(1200, 1200);  // 50 %
    if (n == 2) stat(1600, 1200);  // 100 %
  });
  SleeperScope sleeping(sleeper);

  EXPECT_EQ(run_until_stopped(cpu_energy_sampling(platform::SystemInfoSource(root))), true);

  EXPECT_EQ(sleeper->sleeps, (std::vector<std::chrono::nanoseconds>{5s, 5s, 5s}));
  const CpuProfile profile = detect_cpu_profile();
  const CpuSample half = cpu_sample_from_load(50.0f, profile);
  const CpuSample full = cpu_sample_from_load(100.0f, profile);
  // Published: the mean of the two passes; recorded: each raw sample for 5 s.
  const float mean_watts = (half.watts + full.watts) / 2.0f;
  EXPECT_EQ(cpu_power_milliwatts.load(), static_cast<std::uint64_t>(std::round(mean_watts * 1000)));
  EXPECT_EQ(cpu_utilization_centipercent.load(), 7500u);
  const auto joules = record::load_agent_state().daily_metrics.cpu_joules;
  ASSERT_EQ(joules.size(), 1u);
  EXPECT_DOUBLE_EQ(joules.at("2024-06-10"),
                   static_cast<double>(half.watts) * 5.0 + static_cast<double>(full.watts) * 5.0);
}

// One pass in which a job fails: a failed sampling job is a zero sample (published and booked as
// such); a failed smoothing job publishes the raw sample.
struct FailedJobCase {
  const char* what;
  bool sampling_fails;
  bool smoothing_fails;
  std::uint64_t milliwatts;
  std::uint64_t centipercent;
};

TEST(CpuEnergySamplerLoop, AFailedJobGivesAZeroSampleOrPublishesTheRawOne) {
  const FailedJobCase cases[] = {
      {"sampling fails", true, false, 0, 0},
      {"smoothing fails", false, true, 12500, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    testing::IsolatedFolders folders{dir.path()};
    FakeClockScope clock;
    const auto root = copy_system_fixture("laptop", dir.path());
    publish_cpu_sample({99.0f, 99.0f});  // what an earlier pass left
    CpuSamplerSteps steps;
    steps.sample = [&](platform::SystemInfo&) -> CpuSample {
      if (c.sampling_fails) throw std::runtime_error("counters unreadable");
      return {12.5f, 40.0f};
    };
    steps.smooth = [&](CpuSample raw) -> CpuSample {
      if (c.smoothing_fails) throw std::runtime_error("window broken");
      return raw;
    };
    auto sleeper = std::make_shared<ScriptedSleeper>(2, nullptr);
    SleeperScope sleeping(sleeper);

    EXPECT_EQ(run_until_stopped(cpu_energy_sampling(platform::SystemInfoSource(root), steps)),
              true);

    EXPECT_EQ(cpu_power_milliwatts.load(), c.milliwatts);
    EXPECT_EQ(cpu_utilization_centipercent.load(), c.centipercent);
    const auto joules = record::load_agent_state().daily_metrics.cpu_joules;
    if (c.sampling_fails) {
      EXPECT_TRUE(joules.empty()) << "a zero sample books nothing";
    } else {
      EXPECT_EQ(joules, (std::map<std::string, double>{{"2024-06-10", 62.5}}));
    }
  }
}

}  // namespace
}  // namespace tovra::metrics
