#include "platform/child_process.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace tovra::platform {
namespace {

std::atomic<std::int64_t> g_time_limit_ms{120'000};

}  // namespace

void set_child_time_limit(std::chrono::milliseconds limit) {
  g_time_limit_ms.store(limit.count() > 0 ? limit.count() : 0);
}

std::chrono::milliseconds child_time_limit() {
  return std::chrono::milliseconds(g_time_limit_ms.load());
}

std::chrono::milliseconds child_time_limit(const ChildOptions& options) {
  return options.time_limit ? std::max(*options.time_limit, std::chrono::milliseconds(0))
                            : child_time_limit();
}

}  // namespace tovra::platform
