// The system-metrics commands through the router, as the system page calls them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/json.hpp"
#include "shell/invoke.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

using testing::answered_text;
using testing::call_command;
using ::testing::ElementsAre;
using Clock = std::chrono::steady_clock;

// Calls the system-metrics commands and checks the shape of their JSON, and some values against a
// second source such as /proc/uptime or the processor count. keys_of() lists an object's field
// names in order, so the comparisons fail on a moved field as well as a missing one. The health
// score answers an object that is parsed directly; the other commands answer JSON text inside a
// JSON string, which answered_text() unwraps first. Tests that need fixed conditions hide the
// Windows tools or install fake ones before they call.
std::vector<std::string> keys_of(const json::Value& v) {
  std::vector<std::string> out;
  for (const auto& m : v.members()) out.push_back(m.first);
  return out;
}

// The first number in the file is the seconds since boot. If it cannot be read, the result stays
// 0.
double proc_uptime() {
  std::ifstream in("/proc/uptime");
  double seconds = 0;
  in >> seconds;
  return seconds;
}

TEST(MetricsCommands, RunAsBlockingPoolJobs) {
  for (const char* name : {"get_system_health_score", "get_system_info", "get_live_system_metrics",
                           "get_component_temperatures"}) {
    const CommandEntry* entry = find_command(name);
    // Stops at an unknown name, since the next line reads through the pointer.
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->kind, RunKind::PoolJob) << name;
  }
}

TEST(MetricsCommands, HealthScoreAnswersTheRecordAfterOneSamplingWindow) {
  testing::ScopedEnv env;
  testing::hide_windows_tools(env);  // no GPU can be read: no GPU item
  // Taken before the call so that the whole sampling window is inside the measured time. Only a
  // lower bound is checked, because the upper one depends on the machine's load.
  const auto start = Clock::now();
  const auto outcome = call_command("get_system_health_score");
  const auto elapsed = Clock::now() - start;
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->ok) << outcome->text;
  EXPECT_GE(elapsed, std::chrono::milliseconds(500)) << "processor use is measured over 500 ms";

  const auto score = json::parse(outcome->text);
  ASSERT_TRUE(score);
  EXPECT_THAT(
      keys_of(*score),
      ElementsAre("overall_score", "score_band", "overall_band", "cpu_band", "ram_band", "gpu_band",
                  "disk_band", "uptime_band", "cpu_usage_percent", "ram_usage_percent",
                  "gpu_usage_percent", "disk_usage_percent", "uptime_hours", "thresholds"));
  EXPECT_THAT(keys_of(*score->find("thresholds")),
              ElementsAre("ram_healthy_max_pct", "ram_moderate_max_pct", "cpu_healthy_max_pct",
                          "cpu_moderate_max_pct", "gpu_healthy_max_pct", "gpu_moderate_max_pct",
                          "disk_healthy_max_pct", "disk_moderate_max_pct",
                          "uptime_healthy_max_hours", "uptime_moderate_max_hours"));
  // A reading that is not available keeps its key and holds null; the field is not dropped from
  // the record.
  EXPECT_TRUE(score->find("gpu_band")->is_null());
  EXPECT_TRUE(score->find("gpu_usage_percent")->is_null());
  const auto overall = score->find("overall_score");
  // The kind is settled first, so that a fraction or a negative number fails here and not in the
  // range checks.
  ASSERT_EQ(overall->kind(), json::Value::Kind::Unsigned);
  EXPECT_GE(overall->as_uint(), 20u);
  EXPECT_LE(overall->as_uint(), 100u);
  // The field is in hours and the file in seconds: 7200 s must read as 2.0. The tolerance of 0.1
  // is six minutes.
  EXPECT_NEAR(score->find("uptime_hours")->as_double(), proc_uptime() / 3600.0, 0.1);
}

TEST(MetricsCommands, LiveMetricsDescribeThisMachine) {
  testing::ScopedEnv env;
  testing::hide_windows_tools(env);
  const auto outcome = call_command("get_live_system_metrics");
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->ok) << outcome->text;
  const json::Value doc = answered_text(*outcome);
  EXPECT_THAT(keys_of(doc), ElementsAre("battery", "cpu", "cpu_cores", "disks", "memory",
                                        "networks", "uptime_seconds"));
  EXPECT_TRUE(doc.find("battery")->is_null()) << "no PowerShell, no battery reading";
  // Both per-core lists have one entry for each logical processor, and `cores` gives that same
  // number rather than the count of physical cores.
  const auto logical = std::thread::hardware_concurrency();
  EXPECT_EQ(doc.find("cpu")->find("per_core")->items().size(), logical);
  EXPECT_EQ(doc.find("cpu_cores")->items().size(), logical);
  EXPECT_EQ(doc.find("cpu")->find("cores")->as_uint(), logical);
  // The file is read after the command took its own reading, so a difference of up to two seconds
  // is accepted.
  EXPECT_NEAR(doc.find("uptime_seconds")->as_double(), proc_uptime(), 2.0);
  EXPECT_GT(doc.find("memory")->find("total_gb")->as_double(), 0.0);
}

TEST(MetricsCommands, SystemInfoAnswersTheJoinedTextEvenWhenAQueryPrintsNothing) {
  testing::FakeTools tools;
  // A reply with `match` is meant for the query holding that text, and the last one, without it,
  // serves the remaining queries. The memory query therefore prints nothing while the others print
  // JSON.
  tools.install("powershell",
                {{.match = "TotalVisibleMemorySize", .stdout_text = ""},
                 {.match = "Caption", .stdout_text = R"({"Caption":"Microsoft Windows 10 Home"})"},
                 {.stdout_text = "{}"}});
  const auto outcome = call_command("get_system_info");
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->ok) << outcome->text;
  const json::Value info = answered_text(*outcome);
  EXPECT_THAT(keys_of(info), ElementsAre("cpu", "memory", "disks", "uptime", "os"));
  // Empty output costs only its own field, which becomes null; the other parts of the answer stay
  // usable.
  EXPECT_TRUE(info.find("memory")->is_null());
  EXPECT_EQ(info.find("os")->find("Caption")->as_string(), "Microsoft Windows 10 Home");

  // From here PowerShell cannot be started at all. That is different from a query that prints
  // nothing: the failed CPU query rejects the whole call.
  testing::ScopedEnv env;
  testing::hide_windows_tools(env);
  const auto failed = call_command("get_system_info");
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->text, "Failed to get CPU info: No such file or directory");
}

TEST(MetricsCommands, TemperaturesAnswerAnArrayText) {
  const auto outcome = call_command("get_component_temperatures");
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->ok) << outcome->text;
  const json::Value list = answered_text(*outcome);
  ASSERT_EQ(list.kind(), json::Value::Kind::Array);
  // The list may be empty, as on a machine without readable sensors, and the test then passes on
  // the array check alone.
  for (const auto& sensor : list.items())
    EXPECT_THAT(keys_of(sensor), ElementsAre("label", "max_c", "temperature_c"));
}

}  // namespace
}  // namespace tovra::shell
