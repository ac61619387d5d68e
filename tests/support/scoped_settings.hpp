#pragma once
// Process-wide settings a test changes for its own length only: the clock and the child time
// limit, each restored when the scope ends.
#include <chrono>
#include <memory>

#include "core/clock.hpp"
#include "platform/child_process.hpp"

namespace tovra::testing {

class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<const core::Clock> clock)
      : previous_(core::set_clock(std::move(clock))) {}
  ~ScopedClock() { core::set_clock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::shared_ptr<const core::Clock> previous_;
};

class ScopedChildTimeLimit {
 public:
  explicit ScopedChildTimeLimit(std::chrono::milliseconds limit)
      : previous_(platform::child_time_limit()) {
    platform::set_child_time_limit(limit);
  }
  ~ScopedChildTimeLimit() { platform::set_child_time_limit(previous_); }
  ScopedChildTimeLimit(const ScopedChildTimeLimit&) = delete;
  ScopedChildTimeLimit& operator=(const ScopedChildTimeLimit&) = delete;

 private:
  std::chrono::milliseconds previous_;
};

}  // namespace tovra::testing
