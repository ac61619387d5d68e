#pragma once
// The machine's network traffic: every 5 s the bytes received and sent by all interfaces since
// the previous refresh become smoothed rates and are added, in MB of 1,000,000 bytes, to today's
// `network_download_mb` and `network_upload_mb`.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "core/json.hpp"
#include "metrics/mean_window.hpp"
#include "platform/system_info.hpp"

namespace tovra::metrics {

// Smoothed download and upload rates in bytes per second; 0 until the first sample.
extern std::atomic<std::uint64_t> network_download_rate;
extern std::atomic<std::uint64_t> network_upload_rate;

// The last five byte rates; `add` answers their mean, rounded down.
using NetworkRateWindow = MeanWindow<std::uint64_t>;

struct NetworkRateWindows {
  NetworkRateWindow download;
  NetworkRateWindow upload;
};

// The process-wide windows of the sampler loop.
NetworkRateWindows& network_rate_windows();

std::uint64_t smooth_network_rate(NetworkRateWindow& window, std::uint64_t rate);

struct NetworkTraffic {
  std::uint64_t received = 0;
  std::uint64_t transmitted = 0;
};

// Bytes moved between the last two refreshes; an interface whose counter went down counts 0.
NetworkTraffic traffic_since_previous_refresh(
    const std::vector<platform::NetworkInterface>& interfaces);

// Refreshes `interfaces`, publishes the smoothed rates and adds the traffic to today's totals
// (the agent record is not touched when nothing moved).
void record_network_activity(platform::NetworkInterfaces& interfaces,
                             NetworkRateWindows& windows = network_rate_windows());

struct NetworkActivity {
  float current_download_mbps = 0;
  float current_upload_mbps = 0;
  double total_download_mb_today = 0;
  double total_upload_mb_today = 0;
};

// Body of `get_network_activity`: the published rates in megabits per second and today's totals.
NetworkActivity get_network_activity();
json::Ordered network_activity_to_json(const NetworkActivity& value);

// Starts the sampler loop on the shared runtime; only the first call of the process does.
bool start_network_activity_sampler();

}  // namespace tovra::metrics
