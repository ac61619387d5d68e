#include "metrics/network_activity.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "metrics/sampler_test_support.hpp"
#include "record/agent_state_store.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics {

// The loop over a given machine; the product starts it through `start_network_activity_sampler`.
framework::Task<void> network_activity_sampling(platform::SystemInfoSource source);

namespace {

using ::testing::HasSubstr;
using namespace testing_support;
using namespace std::chrono_literals;

struct TrafficCase {
  std::string name;
  std::vector<platform::NetworkInterface> interfaces;
  NetworkTraffic expected;
};

TEST(TrafficSincePreviousRefresh, SumsGrowthAndCountsAFallingCounterAsNothing) {
  const TrafficCase cases[] = {
      {"two_interfaces", {{"eth0", 1500, 700, 1000, 200}, {"wlan0", 40, 10, 0, 0}}, {540, 510}},
      {"counter_reset_only_that_interface",
       {{"eth0", 100, 50, 9000, 8000}, {"wlan0", 300, 20, 100, 10}},
       {200, 10}},
      {"32_bit_counter_wrapped", {{"eth0", 200, 4294967000, 4294967000, 4294966000}}, {0, 1000}},
      {"new_interface", {{"usb0", 123456, 654321, 123456, 654321}}, {0, 0}},
      {"no_interfaces", {}, {0, 0}},
  };
  for (const auto& c : cases) {
    const NetworkTraffic got = traffic_since_previous_refresh(c.interfaces);
    EXPECT_EQ(got.received, c.expected.received) << c.name;
    EXPECT_EQ(got.transmitted, c.expected.transmitted) << c.name;
  }
}

TEST(NetworkRateWindow, MeanOfTheLastFiveRoundedDown) {
  NetworkRateWindow window;
  const std::uint64_t published[] = {10, 15, 20, 25, 30, 40};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(smooth_network_rate(window, 10u * static_cast<std::uint64_t>(i + 1)), published[i]);
  NetworkRateWindow small;
  EXPECT_EQ(smooth_network_rate(small, 1), 1u);
  EXPECT_EQ(smooth_network_rate(small, 2), 1u);
}

// The fixture laptop, with eth0 and wlan0 counters that each test moves on.
class NetworkRecord : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  FakeClockScope clock;
  std::filesystem::path root = copy_system_fixture("laptop", dir.path());
  NetworkRateWindows windows;

  void counters(std::uint64_t eth_rx, std::uint64_t eth_tx, std::uint64_t wlan_rx,
                std::uint64_t wlan_tx) {
    const auto row = [](const std::string& name, std::uint64_t rx, std::uint64_t tx) {
      return name + ": " + std::to_string(rx) + " 1 0 0 0 0 0 0 " + std::to_string(tx) +
             " 1 0 0 0 0 0 0\n";
    };
    testing::write_file(root / "proc/net/dev", "Inter-|\n face |\n" + row("lo", 5, 5) +
                                                   row("eth0", eth_rx, eth_tx) +
                                                   row("wlan0", wlan_rx, wlan_tx));
  }
  record::DailyMetrics stored() { return record::load_agent_state().daily_metrics; }
};

TEST_F(NetworkRecord, PublishesRatesAndAddsMegabytesToToday) {
  counters(1000, 1000, 1000, 1000);
  platform::NetworkInterfaces list{platform::SystemInfoSource(root)};
  counters(1000 + 2'500'000, 1000 + 500'000, 1000 + 625'000, 1000);
  record_network_activity(list, windows);
  EXPECT_EQ(network_download_rate.load(), 625'000u);  // 3,125,000 bytes over 5 s
  EXPECT_EQ(network_upload_rate.load(), 100'000u);
  const auto metrics = stored();
  EXPECT_EQ(metrics.network_download_mb, (std::map<std::string, double>{{"2024-06-10", 3.125}}));
  EXPECT_EQ(metrics.network_upload_mb, (std::map<std::string, double>{{"2024-06-10", 0.5}}));

  const NetworkActivity activity = get_network_activity();
  EXPECT_EQ(json::dump_compact(network_activity_to_json(activity)),
            "{\"current_download_mbps\":5.0,\"current_upload_mbps\":0.8,"
            "\"total_download_mb_today\":3.125,\"total_upload_mb_today\":0.5}");
}

TEST_F(NetworkRecord, FourBytesRateZeroButStillCount) {
  counters(1000, 1000, 1000, 1000);
  platform::NetworkInterfaces list{platform::SystemInfoSource(root)};
  counters(1004, 1000, 1000, 1000);
  record_network_activity(list, windows);
  EXPECT_EQ(network_download_rate.load(), 0u);
  EXPECT_EQ(stored().network_download_mb.at("2024-06-10"), 0.000004);
  EXPECT_EQ(stored().network_upload_mb.at("2024-06-10"), 0.0) << "created at 0";
}

TEST_F(NetworkRecord, NoTrafficTakesAZeroRateAndWritesNothing) {
  counters(1000, 1000, 1000, 1000);
  platform::NetworkInterfaces list{platform::SystemInfoSource(root)};
  network_download_rate.store(77);
  record_network_activity(list, windows);
  EXPECT_EQ(network_download_rate.load(), 0u);
  EXPECT_EQ(network_upload_rate.load(), 0u);
  EXPECT_FALSE(std::filesystem::exists(agent_state_file(folders)));
}

TEST_F(NetworkRecord, AResetCounterCountsNothingForThatInterfaceOnly) {
  counters(5'000'000, 5'000'000, 1000, 1000);
  platform::NetworkInterfaces list{platform::SystemInfoSource(root)};
  counters(200, 300, 1000 + 1'000'000, 1000 + 2'000'000);  // eth0 was reset
  record_network_activity(list, windows);
  EXPECT_EQ(stored().network_download_mb.at("2024-06-10"), 1.0);
  EXPECT_EQ(stored().network_upload_mb.at("2024-06-10"), 2.0);

  // The next cycle counts from the reset value again.
  counters(200 + 1'000'000, 300, 1000 + 1'000'000, 1000 + 2'000'000);
  record_network_activity(list, windows);
  EXPECT_EQ(stored().network_download_mb.at("2024-06-10"), 2.0);
}

TEST_F(NetworkRecord, AFailedWriteIsLogged) {
  counters(0, 0, 0, 0);
  platform::NetworkInterfaces list{platform::SystemInfoSource(root)};
  counters(10, 10, 0, 0);
  testing::write_file(folders.config_home() / "Tovra", "in the way");
  ::testing::internal::CaptureStderr();
  record_network_activity(list, windows);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[network-activity] persist failed: Failed to create state dir: "));
}

TEST_F(NetworkRecord, ActivityOnADayWithoutEntriesAnswersZeroTotals) {
  record::AgentState state = record::load_agent_state();
  state.daily_metrics.network_download_mb["2024-06-09"] = 12.0;
  ASSERT_TRUE(record::write_agent_state(state));
  network_download_rate.store(0);
  network_upload_rate.store(125);
  const NetworkActivity activity = get_network_activity();
  EXPECT_EQ(activity.total_download_mb_today, 0.0);
  EXPECT_EQ(activity.total_upload_mb_today, 0.0);
  EXPECT_EQ(activity.current_download_mbps, 0.0f);
  EXPECT_EQ(activity.current_upload_mbps, 0.001f);
}

TEST(NetworkActivitySamplerLoop, RecordsEachFiveSecondCycle) {
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  FakeClockScope clock;
  const auto root = copy_system_fixture("laptop", dir.path());
  const auto counters = [&](std::uint64_t rx, std::uint64_t tx) {
    testing::write_file(root / "proc/net/dev", "h\nh\neth0: " + std::to_string(rx) +
                                                   " 0 0 0 0 0 0 0 " + std::to_string(tx) +
                                                   " 0 0 0 0 0 0 0\n");
  };
  counters(0, 0);
  auto sleeper = std::make_shared<ScriptedSleeper>(3, [&](int n) {
    counters(static_cast<std::uint64_t>(n) * 1'000'000, static_cast<std::uint64_t>(n) * 500'000);
  });
  SleeperScope sleeping(sleeper);

  EXPECT_EQ(run_until_stopped(network_activity_sampling(platform::SystemInfoSource(root))), true);

  EXPECT_EQ(sleeper->sleeps, (std::vector<std::chrono::nanoseconds>{5s, 5s, 5s}));
  EXPECT_EQ(network_download_rate.load(), 200'000u);
  EXPECT_EQ(network_upload_rate.load(), 100'000u);
  const auto metrics = record::load_agent_state().daily_metrics;
  EXPECT_EQ(metrics.network_download_mb, (std::map<std::string, double>{{"2024-06-10", 2.0}}));
  EXPECT_EQ(metrics.network_upload_mb, (std::map<std::string, double>{{"2024-06-10", 1.0}}));
}

}  // namespace
}  // namespace tovra::metrics
