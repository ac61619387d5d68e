#include "framework/async.hpp"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <mutex>

namespace tovra::framework {
namespace {

class TimerSleeper final : public AsyncSleeper {
 public:
  Task<void> sleep_for(std::chrono::nanoseconds duration) override {
    asio::steady_timer timer(co_await asio::this_coro::executor,
                             std::chrono::duration_cast<asio::steady_timer::duration>(duration));
    co_await timer.async_wait(asio::use_awaitable);
  }
};

std::mutex sleeper_mutex;
std::shared_ptr<AsyncSleeper>& installed_sleeper() {
  static std::shared_ptr<AsyncSleeper> sleeper = real_async_sleeper();
  return sleeper;
}

}  // namespace

void spawn(Task<void> task) {
  asio::co_spawn(Runtime::shared().io(), std::move(task), asio::detached);
}

std::uint64_t next_job_id() {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1);
}

std::string job_panicked_text(std::uint64_t job_id, const std::string* message) {
  std::string text = "task " + std::to_string(job_id) + " panicked";
  if (message != nullptr) text += " with message \"" + *message + "\"";
  return text;
}

std::string job_cancelled_text(std::uint64_t job_id) {
  return "task " + std::to_string(job_id) + " was cancelled";
}

std::shared_ptr<AsyncSleeper> real_async_sleeper() {
  return std::make_shared<TimerSleeper>();
}

void set_async_sleeper(std::shared_ptr<AsyncSleeper> sleeper) {
  std::lock_guard lock(sleeper_mutex);
  installed_sleeper() = sleeper ? std::move(sleeper) : real_async_sleeper();
}

Task<void> sleep_for(std::chrono::nanoseconds duration) {
  std::shared_ptr<AsyncSleeper> sleeper;
  {
    std::lock_guard lock(sleeper_mutex);
    sleeper = installed_sleeper();
  }
  co_await sleeper->sleep_for(duration);
}

}  // namespace tovra::framework
