#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <atomic>
#include <thread>

#include "metrics/cpu_energy.hpp"
#include "metrics/gpu_energy.hpp"
#include "metrics/network_activity.hpp"
#include "metrics/sampler_test_support.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics {
namespace {

using namespace testing_support;

// Holds every loop at its first sleep for the rest of the process, so the started loops never
// take a sample during the other tests.
class ParkingSleeper final : public framework::AsyncSleeper {
 public:
  framework::Task<void> sleep_for(std::chrono::nanoseconds) override {
    ++parked;
    asio::steady_timer never(co_await asio::this_coro::executor,
                             asio::steady_timer::time_point::max());
    co_await never.async_wait(asio::use_awaitable);
  }
  std::atomic<int> parked{0};
};

TEST(SamplerStart, EachLoopStartsOncePerProcess) {
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  testing::ScopedEnv env;
  env.unset("TOVRA_WINDOWS_TOOLS");
  auto sleeper = std::make_shared<ParkingSleeper>();
  framework::set_async_sleeper(sleeper);  // kept: the parked loops still wait on it

  EXPECT_TRUE(start_gpu_energy_sampler());
  EXPECT_TRUE(start_network_activity_sampler());
  EXPECT_TRUE(start_cpu_energy_sampler());
  EXPECT_FALSE(start_gpu_energy_sampler());
  EXPECT_FALSE(start_network_activity_sampler());
  EXPECT_FALSE(start_cpu_energy_sampler());

  // The network and CPU loops take their baseline and park; the GPU loop finds nothing to read
  // on this machine and ends without sleeping.
  EXPECT_EQ(gpu_source(), GpuSource::unavailable);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sleeper->parked.load() < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(sleeper->parked.load(), 2);
  framework::set_async_sleeper(nullptr);
}

}  // namespace
}  // namespace tovra::metrics
