#pragma once
// The samplers' smoothing: the mean of the last five values.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <type_traits>

#include "core/saturating.hpp"

namespace tovra::metrics {

template <typename T>
class MeanWindow {
 public:
  static constexpr std::size_t kCapacity = 5;

  // Adds `value` (dropping the oldest beyond five) and answers the mean; integers round down.
  T add(T value) {
    std::lock_guard lock(mutex_);
    if (values_.size() == kCapacity) values_.pop_front();
    values_.push_back(value);
    T sum{};
    for (const T& v : values_) {
      if constexpr (std::is_same_v<T, std::uint64_t>) {
        sum = core::saturating_add(sum, v);
      } else {
        sum += v;
      }
    }
    return sum / static_cast<T>(values_.size());
  }

 private:
  std::mutex mutex_;
  std::deque<T> values_;
};

}  // namespace tovra::metrics
