// For bench/scanner_walk.py, run by hand: with TOVRA_DESKTOP_TEST_ROLE=scan-bridge-bench this
// program starts the real desktop in the environment it was given (HOME, XDG folders) and runs a
// full scan through the page bridge, as the cleaning view does, a number of times (argv[1],
// default 3). Per round it prints "bridge <ms> <files>": the time from the page's call to the
// answer parsed in the page, and the files the answer held. Also "host-rest-kb <kB>", the
// program's peak before the first scan (desktop and pages loaded), and at the end
// "host-peak-kb <kB>".
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop/desktop_harness.hpp"

namespace tovra::desktop_test {
namespace {

constexpr const char* kScanScript =
    "const t0 = performance.now();"
    "const summary = await window.__TOVRA_HOST__.invoke('scan_files', { path: 'bench' });"
    "const ms = performance.now() - t0;"
    "return ms.toFixed(1) + ' ' + summary.total_files;";

long peak_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int scan_bridge_bench(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  Desktop desktop;
  std::printf("host-rest-kb %ld\n", peak_kb());
  for (int i = 0; i < rounds; ++i) {
    // A big tree on a busy machine may take longer than the harness's usual wait.
    PageScript scan(desktop.view("main"), kScanScript);
    if (!pump_until([&] { return scan.done(); }, 10min) || !scan.result()) {
      std::fprintf(stderr, "scan through the bridge failed: %s\n",
                   scan.done() ? scan.result().error().c_str() : "no answer in 10 minutes");
      return 1;
    }
    std::printf("bridge %s\n", scan.result()->c_str());
    std::fflush(stdout);
  }
  std::printf("host-peak-kb %ld\n", peak_kb());
  return 0;
}

const ChildRole scan_bridge_role("scan-bridge-bench", scan_bridge_bench);

}  // namespace
}  // namespace tovra::desktop_test
