// The per-process CPU history and deep energy scan commands, called as a page calls them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "metrics/cpu_profile.hpp"
#include "platform/system_info.hpp"
#include "shell/invoke.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

// The second round calls the command when sampling has already been requested, and it must give
// the same answer as the first.
TEST(BeginCpuSampling, AnswersNullEveryTime) {
  for (int i = 0; i < 2; ++i) {
    const auto outcome = testing::call_command("begin_cpu_sampling");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->ok);
    EXPECT_EQ(outcome->text, "null");
  }
}

// Null is treated as a value of the wrong type and not as a missing key, so the first and last
// cases get different messages. A number sent as text is not converted either.
TEST(RunDeepEnergyScan, RefusesAMissingOrNonNumericIntensity) {
  const struct {
    const char* args;
    const char* error;
  } cases[] = {
      {"{}",
       "invalid args `carbonIntensityGco2Kwh` for command `run_deep_energy_scan`: command "
       "run_deep_energy_scan missing required key carbonIntensityGco2Kwh"},
      {R"({"carbonIntensityGco2Kwh":"400"})",
       "invalid args `carbonIntensityGco2Kwh` for command `run_deep_energy_scan`: invalid type: "
       "string \"400\", expected f64"},
      {R"({"carbonIntensityGco2Kwh":null})",
       "invalid args `carbonIntensityGco2Kwh` for command `run_deep_energy_scan`: invalid type: "
       "null, expected f64"},
  };
  for (const auto& c : cases) {
    const auto outcome = testing::call_command("run_deep_energy_scan", c.args);
    ASSERT_TRUE(outcome) << c.args;
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->text, c.error);
  }
}

TEST(RunDeepEnergyScan, AnswersTheScanOfThisMachineAsJsonText) {
  // Changes made through `env` last until it goes out of scope, so it must live until the scan has
  // answered.
  testing::ScopedEnv env;
  testing::hide_windows_tools(env);
  const auto outcome =
      testing::call_command("run_deep_energy_scan", R"({"carbonIntensityGco2Kwh":400})");
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->ok) << outcome->text;
  // A JSON string holding the scan's own JSON text.
  const auto answer = json::Ordered::parse(outcome->text);
  // The answer is encoded twice. The first parse yields a string and the second yields the scan
  // object; reading fields straight from `answer` would fail.
  ASSERT_TRUE(answer.is_string());
  const auto scan = json::Ordered::parse(answer.get<std::string>());

  // The scan must report a duration of at least one full second.
  EXPECT_GE(scan.at("scan_duration_ms").get<std::int64_t>(), 1000);
  const double rated = scan.at("components").at("cpu").at("tdp_estimate").get<double>();
  platform::SystemInfo info;
  info.refresh_cpu_all();
  // The expected wattage is looked up from this machine's first CPU, so the test is not tied to
  // one model. Exact equality also requires the number to pass through the JSON text without being
  // rounded.
  EXPECT_EQ(rated, metrics::lookup_cpu_profile(info.cpus().at(0).brand).cpu_tdp_watts);
  const auto& top = scan.at("top_processes");
  EXPECT_GE(top.size(), 1u);
  EXPECT_LE(top.size(), 10u);
  // One process may not be credited with more power than the CPU's rated wattage, the upper bound
  // for each row.
  for (const auto& row : top) EXPECT_LE(row.at("watts").get<double>(), rated) << row.dump();
  EXPECT_FALSE(scan.at("is_laptop").get<bool>());
  EXPECT_EQ(scan.at("components").at("network").at("type"), "none");
}

}  // namespace
}  // namespace tovra::shell
