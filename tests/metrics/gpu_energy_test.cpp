#include "metrics/gpu_energy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "metrics/sampler_test_support.hpp"
#include "platform/powershell_text.hpp"
#include "record/agent_state_store.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics {

framework::Task<void> gpu_energy_sampler_loop();

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace testing_support;
using namespace std::chrono_literals;

const std::vector<std::string> kNvidiaArgs{"--query-gpu=power.draw",
                                           "--format=csv,noheader,nounits"};
const std::string kEngineScript(gpu_engine_utilization_script());

struct ReadingCase {
  std::string output;
  int exit_code;
  std::optional<float> expected;
};

TEST(ProbeNvidiaPowerDraw, ReadsTheFirstGpusLineAsANumber) {
  const ReadingCase cases[] = {
      {"35.50\n", 0, 35.5f},
      {"35.50\r\n120.25\r\n", 0, 35.5f},  // only the first GPU counts
      {"  7 \n", 0, 7.0f},
      {"0\n", 0, 0.0f},
      {"-2.5e1", 0, -25.0f},
      {".5", 0, 0.5f},
      {"5.", 0, 5.0f},
      {"[N/A]\n", 0, std::nullopt},
      {"35,50\n", 0, std::nullopt},  // decimal comma
      {"35.5 W\n", 0, std::nullopt},
      {"inf\n", 0, std::nullopt},
      {"nan\n", 0, std::nullopt},
      {"0x10\n", 0, std::nullopt},
      {"1e39\n", 0, std::nullopt},  // beyond a 32-bit float: no finite reading
      {"e5\n", 0, std::nullopt},
      {"1e\n", 0, std::nullopt},
      {"35.50\n", 9, std::nullopt},  // failed run
      {"\n", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::FakeTools tools;
    tools.install("nvidia-smi", {{.stdout_text = c.output, .exit_code = c.exit_code}});
    EXPECT_EQ(probe_nvidia_power_draw(), c.expected) << c.output;
    const auto calls = tools.calls("nvidia-smi");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, kNvidiaArgs);
  }
}

TEST(ProbeGpuEngineUtilization, RunsTheCounterScriptAndClampsTheSum) {
  const ReadingCase cases[] = {
      {"37.5\r\n", 0, 37.5f}, {"250.75", 0, 100.0f},     {"-3", 0, 0.0f},          {"0", 0, 0.0f},
      {"", 0, std::nullopt},  {"12.5", 1, std::nullopt}, {"n/a", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::FakeTools tools;
    tools.install("powershell", {{.stdout_text = c.output, .exit_code = c.exit_code}});
    EXPECT_EQ(probe_gpu_engine_utilization(), c.expected) << c.output;
    const auto calls = tools.calls("powershell");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_THAT(calls[0].args, ElementsAre("-NoProfile", "-NonInteractive", "-Command",
                                           platform::powershell_utf8_script(kEngineScript)));
  }
}

struct SourceCase {
  std::string name;
  std::optional<testing::FakeRule> nvidia;      // absent: no such program
  std::optional<testing::FakeRule> powershell;  // absent: no such program
  GpuSource expected;
  bool counters_asked;
};

void PrintTo(const SourceCase& c, std::ostream* os) {
  *os << c.name;
}

class DetectGpuSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(DetectGpuSource, PrefersAPowerDrawThenTheEngineCounters) {
  const auto& c = GetParam();
  testing::FakeTools tools;
  if (c.nvidia) tools.install("nvidia-smi", {*c.nvidia});
  if (c.powershell) tools.install("powershell", {*c.powershell});
  EXPECT_EQ(detect_gpu_source(), c.expected);
  EXPECT_EQ(tools.was_called("powershell"), c.counters_asked);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, DetectGpuSource,
    ::testing::Values(
        SourceCase{"nvidia_present", testing::FakeRule{.stdout_text = "35.50\n"},
                   testing::FakeRule{.stdout_text = "10"}, GpuSource::nvidia, false},
        SourceCase{"nvidia_reads_zero", testing::FakeRule{.stdout_text = "0.00\n"}, std::nullopt,
                   GpuSource::nvidia, false},
        SourceCase{"nvidia_failing_counters_answer",
                   testing::FakeRule{.stdout_text = "NVIDIA-SMI has failed\n", .exit_code = 9},
                   testing::FakeRule{.stdout_text = "12.5"}, GpuSource::intel_igpu, true},
        SourceCase{"nvidia_placeholder_counters_answer",
                   testing::FakeRule{.stdout_text = "[N/A]\n"},
                   testing::FakeRule{.stdout_text = "0"}, GpuSource::intel_igpu, true},
        SourceCase{"nvidia_absent_counters_answer", std::nullopt,
                   testing::FakeRule{.stdout_text = "3.25"}, GpuSource::intel_igpu, true},
        SourceCase{"nvidia_absent_counters_silent", std::nullopt,
                   testing::FakeRule{.stdout_text = ""}, GpuSource::unavailable, true},
        SourceCase{"nothing_installed", std::nullopt, std::nullopt, GpuSource::unavailable, false}),
    [](const auto& info) { return info.param.name; });

TEST(SampleGpuPower, MeasuresOrDerivesWattsAndUseBySource) {
  testing::FakeTools tools;
  tools.install("nvidia-smi", {{.stdout_text = "35.50\n"}});
  tools.install("powershell", {{.stdout_text = "50"}});

  const GpuSample nvidia = sample_gpu_power(GpuSource::nvidia, 6);
  EXPECT_FLOAT_EQ(nvidia.watts, 35.5f);
  EXPECT_FLOAT_EQ(nvidia.utilization_percent, 35.5f / 60.0f * 100.0f);  // 59.1666...

  const GpuSample igpu = sample_gpu_power(GpuSource::intel_igpu, 6);
  EXPECT_FLOAT_EQ(igpu.watts, 3.0f);
  EXPECT_FLOAT_EQ(igpu.utilization_percent, 50.0f);

  const GpuSample no_igpu_power = sample_gpu_power(GpuSource::intel_igpu, 0);
  EXPECT_EQ(no_igpu_power, (GpuSample{0.0f, 50.0f}));

  const auto calls_before = tools.calls("nvidia-smi").size();
  EXPECT_EQ(sample_gpu_power(GpuSource::unavailable, 6), GpuSample{});
  EXPECT_EQ(tools.calls("nvidia-smi").size(), calls_before) << "nothing is asked";
}

TEST(SampleGpuPower, FullLoadAtSixtyWattsAndZeroWhenTheProbeFails) {
  testing::FakeTools tools;
  tools.install("nvidia-smi", {{.match = "power.draw", .stdout_text = "75\n"}});
  EXPECT_EQ(sample_gpu_power(GpuSource::nvidia, 6), (GpuSample{75.0f, 100.0f}));
  tools.install("nvidia-smi", {{.stdout_text = "", .exit_code = 1}});
  EXPECT_EQ(sample_gpu_power(GpuSource::nvidia, 6), GpuSample{});
}

TEST(GpuWattsWindow, AveragesTheLastFiveAndAZeroWeighsForFiveCycles) {
  GpuWattsWindow window;
  const float published[] = {10, 15, 20, 25, 30, 40};
  for (int i = 0; i < 6; ++i)
    EXPECT_FLOAT_EQ(smooth_gpu_sample(10.0f * static_cast<float>(i + 1), window), published[i]);

  GpuWattsWindow steady;
  for (int i = 0; i < 5; ++i) smooth_gpu_sample(20.0f, steady);
  EXPECT_FLOAT_EQ(smooth_gpu_sample(0.0f, steady), 16.0f);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(smooth_gpu_sample(20.0f, steady), 16.0f);
  EXPECT_FLOAT_EQ(smooth_gpu_sample(20.0f, steady), 20.0f);
}

TEST(PublishGpuSample, RoundsHalfAwayFromZero) {
  publish_gpu_sample(12.5f, 0.125f);
  EXPECT_EQ(gpu_power_milliwatts.load(), 12500u);
  EXPECT_EQ(gpu_utilization_centipercent.load(), 13u);
  publish_gpu_sample(0.0f, 0.004f);
  EXPECT_EQ(gpu_power_milliwatts.load(), 0u);
  EXPECT_EQ(gpu_utilization_centipercent.load(), 0u);
  publish_gpu_sample(-1.0f, 100.0f);
  EXPECT_EQ(gpu_power_milliwatts.load(), 0u);
  EXPECT_EQ(gpu_utilization_centipercent.load(), 10000u);
}

class GpuEnergyRecord : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  FakeClockScope clock;
  testing::ScopedEnv no_tools;

  void SetUp() override { no_tools.unset("TOVRA_WINDOWS_TOOLS"); }
};

TEST_F(GpuEnergyRecord, AddsToTodayOnlyWhenEnergyWasDrawn) {
  record_gpu_energy(0.0f, 5.0);
  EXPECT_FALSE(std::filesystem::exists(agent_state_file(folders)));
  record_gpu_energy(35.5f, 5.0);
  record_gpu_energy(12.5f, 5.0);
  const auto state = record::load_agent_state();
  EXPECT_EQ(state.daily_metrics.gpu_joules, (std::map<std::string, double>{{"2024-06-10", 240.0}}));
  EXPECT_TRUE(state.daily_metrics.cpu_joules.empty());
}

TEST_F(GpuEnergyRecord, AFailedWriteIsLogged) {
  testing::write_file(folders.config_home() / "Tovra", "in the way");
  ::testing::internal::CaptureStderr();
  record_gpu_energy(10.0f, 5.0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[gpu-energy] persist failed: Failed to create state dir: "));
}

// Every test that lets the process-wide source be detected does so without fake tools, so the
// source is "unavailable" whichever test comes first.
TEST_F(GpuEnergyRecord, StatusAnswersTheSourceThePublishedValuesAndTheStoredJoules) {
  record::AgentState state = record::load_agent_state();
  state.daily_metrics.gpu_joules = {{"2024-06-08", 100.0}, {"2024-06-09", 50.5}};
  ASSERT_TRUE(record::write_agent_state(state));
  gpu_power_milliwatts.store(12500);
  gpu_utilization_centipercent.store(13);

  const GpuEnergyStatus status = get_gpu_energy_status();
  EXPECT_EQ(status.source, GpuSource::unavailable);
  EXPECT_EQ(status.accumulated_joules_today, 0.0);
  EXPECT_EQ(json::dump_compact(gpu_energy_status_to_json(status)),
            "{\"source\":\"unavailable\",\"current_watts\":12.5,\"utilization_pct\":0.13,"
            "\"accumulated_joules_today\":0.0,\"accumulated_joules_30d\":150.5}");
  EXPECT_EQ(gpu_source_text(GpuSource::intel_igpu), "intel_igpu");
  EXPECT_EQ(gpu_source_text(GpuSource::nvidia), "nvidia");
}

TEST_F(GpuEnergyRecord, WithoutAReadableGpuTheLoopEndsAtOnceAndRecordsNothing) {
  auto sleeper = std::make_shared<ScriptedSleeper>(1, nullptr);
  SleeperScope sleeping(sleeper);
  EXPECT_EQ(run_until_stopped(gpu_energy_sampler_loop()), false) << "ended on its own";
  EXPECT_TRUE(sleeper->sleeps.empty());
  EXPECT_TRUE(record::load_agent_state().daily_metrics.gpu_joules.empty());
}

TEST(GpuEnergySamplerLoop, SamplesPublishesAndRecordsEveryFiveSeconds) {
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  FakeClockScope clock;
  testing::FakeTools tools;
  tools.install("nvidia-smi", {{.stdout_text = "30.0\n"}});
  auto sleeper = std::make_shared<ScriptedSleeper>(
      2, [&](int) { tools.install("nvidia-smi", {{.stdout_text = "60.0\n"}}); });
  SleeperScope sleeping(sleeper);

  EXPECT_EQ(run_until_stopped(gpu_energy_sampling(GpuSource::nvidia)), true);

  EXPECT_EQ(sleeper->sleeps, (std::vector<std::chrono::nanoseconds>{5s, 5s}));
  EXPECT_EQ(tools.calls("nvidia-smi").size(), 2u);
  EXPECT_EQ(gpu_power_milliwatts.load(), 45000u) << "mean of 30 W and 60 W";
  EXPECT_EQ(gpu_utilization_centipercent.load(), 10000u) << "the latest use, not smoothed";
  EXPECT_EQ(record::load_agent_state().daily_metrics.gpu_joules,
            (std::map<std::string, double>{{"2024-06-10", 450.0}}));
}

struct NamesCase {
  std::string name;
  std::optional<std::string> output;  // absent: PowerShell fails
  std::vector<std::string> names;
  std::string source;
};

void PrintTo(const NamesCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadGpuNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(ReadGpuNames, ListsTheAdaptersFromTheQuery) {
  const auto& c = GetParam();
  testing::FakeTools tools;
  if (c.output)
    tools.install("powershell", {{.stdout_text = *c.output}});
  else
    tools.install("powershell", {{.stdout_text = "\"x\"", .exit_code = 1}});
  const GpuInfo info = read_gpu_names();
  EXPECT_EQ(info.names, c.names);
  EXPECT_EQ(info.source, c.source);
  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_THAT(calls[0].args,
              ElementsAre("-NoProfile", "-NonInteractive", "-Command",
                          platform::powershell_utf8_script(
                              "Get-CimInstance Win32_VideoController -ErrorAction "
                              "SilentlyContinue | Select-Object -ExpandProperty Name | "
                              "ConvertTo-Json -Compress")));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ReadGpuNames,
    ::testing::Values(
        NamesCase{
            "one_adapter", "\"NVIDIA GeForce RTX 3060\"\r\n", {"NVIDIA GeForce RTX 3060"}, "wmi"},
        NamesCase{"two_adapters",
                  "[\"Intel(R) UHD Graphics 620\",\"NVIDIA GeForce MX150\"]",
                  {"Intel(R) UHD Graphics 620", "NVIDIA GeForce MX150"},
                  "wmi"},
        NamesCase{
            "escaped_name", "\"Radeon \\\"Pro\\\" \\u00e9\"", {"Radeon \"Pro\" \u00e9"}, "wmi"},
        NamesCase{"one_non_string_fails_the_array", "[\"A\",null]", {}, "unavailable"},
        NamesCase{"broken_string", "\"NVIDIA", {}, "unavailable"},
        NamesCase{"broken_array", "[\"A\",", {}, "unavailable"},
        NamesCase{"plain_text",
                  "Microsoft Basic Display Adapter",
                  {"Microsoft Basic Display Adapter"},
                  "wmi"},
        NamesCase{"nothing_printed", "", {}, "unavailable"},
        NamesCase{"query_failed", std::nullopt, {}, "unavailable"}),
    [](const auto& info) { return info.param.name; });

TEST(GpuInfoJson, WritesNamesThenSource) {
  EXPECT_EQ(json::dump_compact(gpu_info_to_json({{"A", "B"}, "wmi"})),
            "{\"names\":[\"A\",\"B\"],\"source\":\"wmi\"}");
  EXPECT_EQ(json::dump_compact(gpu_info_to_json({{}, "unavailable"})),
            "{\"names\":[],\"source\":\"unavailable\"}");
}

// One pass in which a job fails: a failed sampling job is a zero sample; a failed smoothing job
// publishes the raw watts.
TEST(GpuEnergySamplerLoop, AFailedJobGivesAZeroSampleOrPublishesTheRawOne) {
  struct Case {
    const char* what;
    bool sampling_fails;
    bool smoothing_fails;
    std::uint64_t milliwatts;
    std::uint64_t centipercent;
    std::map<std::string, double> joules;
  };
  const Case cases[] = {
      {"sampling fails", true, false, 0, 0, {}},
      {"smoothing fails", false, true, 30000, 5000, {{"2024-06-10", 150.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    testing::IsolatedFolders folders{dir.path()};
    FakeClockScope clock;
    publish_gpu_sample(99.0f, 99.0f);  // what an earlier pass left
    GpuSamplerSteps steps;
    steps.sample = [&](GpuSource) -> GpuSample {
      if (c.sampling_fails) throw std::runtime_error("tool unreadable");
      GpuSample sample;
      sample.watts = 30.0f;
      sample.utilization_percent = 50.0f;
      return sample;
    };
    steps.smooth = [&](float watts) -> float {
      if (c.smoothing_fails) throw std::runtime_error("window broken");
      return watts;
    };
    auto sleeper = std::make_shared<ScriptedSleeper>(1, nullptr);
    SleeperScope sleeping(sleeper);

    EXPECT_EQ(run_until_stopped(gpu_energy_sampling(GpuSource::nvidia, steps)), true);

    EXPECT_EQ(gpu_power_milliwatts.load(), c.milliwatts);
    EXPECT_EQ(gpu_utilization_centipercent.load(), c.centipercent);
    EXPECT_EQ(record::load_agent_state().daily_metrics.gpu_joules, c.joules);
  }
}

}  // namespace
}  // namespace tovra::metrics
