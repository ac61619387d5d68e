#include "metrics/daily_totals.hpp"

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "record/agent_state_store.hpp"

namespace tovra::metrics {

void add_to_today(std::initializer_list<std::pair<DailyMap, double>> additions,
                  std::string_view log_tag) {
  std::vector<std::pair<DailyMap, double>> amounts(additions);
  auto written = record::AgentStateStore::instance().defer(
      [today = core::clock().local_date(),
       amounts = std::move(amounts)](record::AgentState& state) {
        for (const auto& [map, amount] : amounts) (state.daily_metrics.*map)[today] += amount;
        record::prune_daily_metrics(state.daily_metrics);
      });
  if (!written) log::tagged(log_tag, "persist failed: " + written.error());
}

void record_energy(DailyMap map, float watts, double seconds, std::string_view log_tag) {
  if (!(watts > 0.0f) || !(seconds > 0.0)) return;
  add_to_today({{map, static_cast<double>(watts) * seconds}}, log_tag);
}

double today_entry(const std::map<std::string, double>& map) {
  const auto it = map.find(core::clock().local_date());
  return it == map.end() ? 0.0 : it->second;
}

double sum_of_entries(const std::map<std::string, double>& map) {
  return std::accumulate(map.begin(), map.end(), 0.0,
                         [](double total, const auto& entry) { return total + entry.second; });
}

std::uint64_t saturating_round(float value) {
  const float r = std::round(value);
  if (!(r > 0.0f)) return 0;
  if (r >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

void publish_power(std::atomic<std::uint64_t>& milliwatts, std::atomic<std::uint64_t>& centipercent,
                   float watts, float percent) {
  milliwatts.store(saturating_round(watts * 1000.0f), std::memory_order_relaxed);
  centipercent.store(saturating_round(percent * 100.0f), std::memory_order_relaxed);
}

float published_watts(const std::atomic<std::uint64_t>& milliwatts) {
  return static_cast<float>(milliwatts.load(std::memory_order_relaxed)) / 1000.0f;
}

float published_percent(const std::atomic<std::uint64_t>& centipercent) {
  return static_cast<float>(centipercent.load(std::memory_order_relaxed)) / 100.0f;
}

}  // namespace tovra::metrics
