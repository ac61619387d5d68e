#include "metrics/network_activity.hpp"

#include <chrono>
#include <string>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/saturating.hpp"
#include "framework/async.hpp"
#include "metrics/daily_totals.hpp"
#include "metrics/sampling_loop.hpp"
#include "record/agent_state_store.hpp"

namespace tovra::metrics {

std::atomic<std::uint64_t> network_download_rate{0};
std::atomic<std::uint64_t> network_upload_rate{0};

namespace {

using namespace std::chrono_literals;

constexpr auto kPeriod = 5s;
// Rates assume the nominal period, not the time that really passed.
constexpr std::uint64_t kPeriodSeconds = 5;
constexpr double kBytesPerMegabyte = 1'000'000.0;
constexpr double kBytesPerSecondPerMegabit = 125'000.0;

}  // namespace

NetworkRateWindows& network_rate_windows() {
  static NetworkRateWindows windows;
  return windows;
}

std::uint64_t smooth_network_rate(NetworkRateWindow& window, std::uint64_t rate) {
  return window.add(rate);
}

NetworkTraffic traffic_since_previous_refresh(
    const std::vector<platform::NetworkInterface>& interfaces) {
  NetworkTraffic out;
  for (const auto& i : interfaces) {
    if (i.received_bytes > i.previous_received_bytes)
      out.received =
          core::saturating_add(out.received, i.received_bytes - i.previous_received_bytes);
    if (i.transmitted_bytes > i.previous_transmitted_bytes)
      out.transmitted =
          core::saturating_add(out.transmitted, i.transmitted_bytes - i.previous_transmitted_bytes);
  }
  return out;
}

void record_network_activity(platform::NetworkInterfaces& interfaces, NetworkRateWindows& windows) {
  interfaces.refresh();
  const NetworkTraffic traffic = traffic_since_previous_refresh(interfaces.list());
  network_download_rate.store(
      smooth_network_rate(windows.download, traffic.received / kPeriodSeconds),
      std::memory_order_relaxed);
  network_upload_rate.store(
      smooth_network_rate(windows.upload, traffic.transmitted / kPeriodSeconds),
      std::memory_order_relaxed);
  if (traffic.received == 0 && traffic.transmitted == 0) return;

  add_to_today({{&record::DailyMetrics::network_download_mb,
                 static_cast<double>(traffic.received) / kBytesPerMegabyte},
                {&record::DailyMetrics::network_upload_mb,
                 static_cast<double>(traffic.transmitted) / kBytesPerMegabyte}},
               "network-activity");
}

NetworkActivity get_network_activity() {
  const record::AgentState state = record::load_agent_state();
  NetworkActivity out;
  out.current_download_mbps = static_cast<float>(
      static_cast<double>(network_download_rate.load(std::memory_order_relaxed)) /
      kBytesPerSecondPerMegabit);
  out.current_upload_mbps =
      static_cast<float>(static_cast<double>(network_upload_rate.load(std::memory_order_relaxed)) /
                         kBytesPerSecondPerMegabit);
  out.total_download_mb_today = today_entry(state.daily_metrics.network_download_mb);
  out.total_upload_mb_today = today_entry(state.daily_metrics.network_upload_mb);
  return out;
}

json::Ordered network_activity_to_json(const NetworkActivity& value) {
  json::Ordered out = json::Ordered::object();
  out["current_download_mbps"] = json::number(value.current_download_mbps);
  out["current_upload_mbps"] = json::number(value.current_upload_mbps);
  out["total_download_mb_today"] = json::number(value.total_download_mb_today);
  out["total_upload_mb_today"] = json::number(value.total_upload_mb_today);
  return out;
}

// The loop over a given machine; the product runs it on the live one. Jobs that capture objects
// with destructors are named before they are awaited: g++ 12 destroys the captures of a lambda
// temporary inside a co_await operand twice.
framework::Task<void> network_activity_sampling(platform::SystemInfoSource source) {
  const auto fresh_list = [source] { return platform::NetworkInterfaces(source); };
  auto baseline = co_await framework::run_blocking(fresh_list);
  platform::NetworkInterfaces interfaces = baseline ? std::move(*baseline) : fresh_list();
  const SamplingPass pass = [&]() -> framework::Task<void> {
    auto sample_job = [held = std::move(interfaces)]() mutable {
      record_network_activity(held);
      return std::move(held);
    };
    auto sampled = co_await framework::run_blocking(std::move(sample_job));
    // A lost list is read afresh and becomes the next baseline; that cycle's traffic is not
    // counted.
    interfaces = sampled ? std::move(*sampled) : fresh_list();
  };
  co_await sample_every(kPeriod, FirstPass::AfterPeriod, pass);
}

framework::Task<void> network_activity_sampler_loop() {
  co_await network_activity_sampling(platform::SystemInfoSource());
}

bool start_network_activity_sampler() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return false;
  framework::spawn(network_activity_sampler_loop());
  return true;
}

}  // namespace tovra::metrics
