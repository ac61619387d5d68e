#pragma once
// Processor counters for fixture machines: a /proc/stat text from each processor's busy and total
// ticks, and a sleeper that moves them on while a sampler waits between its two refreshes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics::testing_support {

struct Ticks {
  std::uint64_t busy = 0;
  std::uint64_t total = 0;
};

// The machine line (the sum) and one line per processor, "cpu0" first.
inline std::string proc_stat(const std::vector<Ticks>& cpus) {
  const auto line = [](const std::string& name, Ticks t) {
    return name + " " + std::to_string(t.busy) + " 0 0 " + std::to_string(t.total - t.busy) +
           " 0 0 0 0 0 0\n";
  };
  Ticks sum;
  for (const auto& t : cpus) sum = {sum.busy + t.busy, sum.total + t.total};
  std::string out = line("cpu", sum);
  for (std::size_t i = 0; i < cpus.size(); ++i) out += line("cpu" + std::to_string(i), cpus[i]);
  return out;
}

// Writes `after` over `stat` when the sampler sleeps, and remembers how long it asked to sleep.
class TickingSleeper final : public core::Sleeper {
 public:
  TickingSleeper(std::filesystem::path stat, std::string after)
      : stat_(std::move(stat)), after_(std::move(after)) {}
  void sleep_for(std::chrono::nanoseconds duration) override {
    slept.push_back(duration);
    testing::write_file(stat_, after_);
  }
  std::vector<std::chrono::nanoseconds> slept;

 private:
  std::filesystem::path stat_;
  std::string after_;
};

}  // namespace tovra::metrics::testing_support
