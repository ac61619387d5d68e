// Run by hand: the processor time of one smart-alert sample on this machine (memory, two
// processor readings, the GPU reading and the device-health tick with its write of the agent
// record), without the 250 ms wait, which sleeps. Samples with the tick are a second apart: back
// to back, the file system's search for a free inode among the temporary files just deleted would
// dominate, which the app's once-a-minute tick never meets. The record lives in a new folder
// under /tmp.
//   build/smart_alert_sample_bench [PASSES]   (default 30)
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "agent/agent_smart_alerts.hpp"
#include "device/device_health.hpp"

namespace fs = std::filesystem;
using namespace tovra;

namespace {

double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double per_pass_ms(platform::SystemInfo& info, const agent::SmartAlertSamplerSteps& steps,
                   int passes, std::chrono::milliseconds apart) {
  double total = 0;
  for (int i = 0; i < passes; ++i) {
    std::this_thread::sleep_for(apart);
    const double start = thread_cpu_ms();
    agent::sample_system_load(info, steps);
    total += thread_cpu_ms() - start;
  }
  return total / passes;
}

}  // namespace

int main(int argc, char** argv) {
  const int passes = argc > 1 ? std::atoi(argv[1]) : 30;
  const fs::path root =
      fs::temp_directory_path() / ("smart-alert-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  ::setenv("XDG_DATA_HOME", root.c_str(), 1);

  platform::SystemInfo info;
  const auto no_wait = [](std::chrono::milliseconds) {};
  const agent::SmartAlertSamplerSteps readings_only{[] { return std::optional<float>(50.0f); },
                                                    [](float) {}, no_wait};
  const agent::SmartAlertSamplerSteps with_tick{[] { return std::optional<float>(50.0f); },
                                                device::sample_device_health, no_wait};
  agent::sample_system_load(info, with_tick);  // the record's first write and the migrations

  std::cout << "readings only:            "
            << per_pass_ms(info, readings_only, passes, std::chrono::milliseconds(0))
            << " ms CPU per sample\n";
  std::cout << "with the device-health tick: "
            << per_pass_ms(info, with_tick, passes, std::chrono::seconds(1))
            << " ms CPU per sample\n";
  fs::remove_all(root);
}
