#pragma once
// What the device tests share: waiting for a program that was started without being waited for.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_tools.hpp"

namespace tovra::device::testing_support {

// The calls of `name` once there are `count` of them, or what there is after 10 s.
inline std::vector<testing::FakeCall> wait_for_calls(const testing::FakeTools& tools,
                                                     const std::string& name,
                                                     std::size_t count = 1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    auto calls = tools.calls(name);
    if (calls.size() >= count || std::chrono::steady_clock::now() > deadline) return calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace tovra::device::testing_support
