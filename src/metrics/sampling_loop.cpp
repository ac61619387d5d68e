#include "metrics/sampling_loop.hpp"

namespace tovra::metrics {

framework::Task<void> sample_every(std::chrono::nanoseconds period, FirstPass first,
                                   const SamplingPass& pass) {
  if (first == FirstPass::AfterPeriod) co_await framework::sleep_for(period);
  for (;;) {
    co_await pass();
    co_await framework::sleep_for(period);
  }
}

}  // namespace tovra::metrics
