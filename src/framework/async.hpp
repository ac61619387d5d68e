#pragma once
// Coroutine helpers over the shared runtime: spawning detached tasks, awaiting one blocking job,
// and sleeping through the clock seam. Include only where coroutines are written.
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <type_traits>

#include "framework/runtime.hpp"

namespace tovra::framework {

template <typename T = void>
using Task = asio::awaitable<T>;

// Starts `task` on the shared runtime; nobody awaits it.
void spawn(Task<void> task);

// The runtime's description of a job that ended without a result.
std::string job_panicked_text(std::uint64_t job_id, const std::string* message);
std::string job_cancelled_text(std::uint64_t job_id);
std::uint64_t next_job_id();

// Runs `job` as one job on the blocking pool; awaiting the result gives the job's value, or the
// job-failure text when it threw (the runtime's own words, with the exception's message).
// Not a coroutine itself, so the job is owned before anything is suspended. Callers name a job
// that captures anything before awaiting it (`auto job = [...]{...}; co_await
// run_blocking(job);`): g++ 12 destroys such temporaries inside a co_await expression twice.
template <typename F>
Task<std::expected<std::invoke_result_t<std::decay_t<F>&>, std::string>> run_blocking(F&& job) {
  using Job = std::decay_t<F>;
  using R = std::invoke_result_t<Job&>;
  using Outcome = std::expected<R, std::string>;
  const std::uint64_t id = next_job_id();
  auto job_ptr = std::make_shared<Job>(std::forward<F>(job));
  auto start = [job_ptr, id](auto resume) {
    // The awaiting task goes on on its own executor, never on the pool's thread.
    auto work = asio::make_work_guard(asio::get_associated_executor(resume));
    Runtime::shared().post_blocking(
        [job_ptr, id, resume = std::move(resume), work = std::move(work)]() mutable {
          Outcome outcome = [&]() -> Outcome {
            try {
              if constexpr (std::is_void_v<R>) {
                (*job_ptr)();
                return Outcome();
              } else {
                return (*job_ptr)();
              }
            } catch (const std::exception& ex) {
              const std::string message = ex.what();
              return std::unexpected(job_panicked_text(id, &message));
            } catch (...) {
              return std::unexpected(job_panicked_text(id, nullptr));
            }
          }();
          asio::post(work.get_executor(),
                     [resume = std::move(resume), outcome = std::move(outcome)]() mutable {
                       std::move(resume)(std::move(outcome));
                     });
          work.reset();
        });
  };
  return asio::async_initiate<decltype(asio::use_awaitable), void(Outcome)>(std::move(start),
                                                                            asio::use_awaitable);
}

// Sleeping for loops, so tests can drive them without waiting.
class AsyncSleeper {
 public:
  virtual ~AsyncSleeper() = default;
  virtual Task<void> sleep_for(std::chrono::nanoseconds duration) = 0;
};

// Timers on the runtime's event loop.
std::shared_ptr<AsyncSleeper> real_async_sleeper();
// Replaces the process-wide sleeper (nullptr restores the real one).
void set_async_sleeper(std::shared_ptr<AsyncSleeper> sleeper);
Task<void> sleep_for(std::chrono::nanoseconds duration);

}  // namespace tovra::framework
