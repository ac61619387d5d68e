#pragma once
// The skeleton the metric samplers share: one pass every period for as long as the process runs.
#include <chrono>
#include <functional>

#include "framework/async.hpp"

namespace tovra::metrics {

// Whether the first pass runs at once, or one period after the start (a sampler that counts a
// difference from its baseline needs the period to pass first).
enum class FirstPass { Now, AfterPeriod };

using SamplingPass = std::function<framework::Task<void>()>;

// Runs `pass` every `period`, never returning. `pass` is held by reference: the caller keeps it
// alive while it awaits this loop.
framework::Task<void> sample_every(std::chrono::nanoseconds period, FirstPass first,
                                   const SamplingPass& pass);

}  // namespace tovra::metrics
