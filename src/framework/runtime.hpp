#pragma once
// The asynchronous runtime shared by commands and background loops: an event loop served by a few
// worker threads, and a separate pool for blocking jobs (child processes, files, the registry)
// that starts a thread only when a job finds none free, up to a generous bound, and lets a thread
// go after it has been idle a while. Kept free of Asio's headers; coroutine helpers live in
// framework/async.hpp.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace asio {
class io_context;
}  // namespace asio

namespace tovra::framework {

class Runtime {
 public:
  Runtime(std::size_t workers, std::size_t blocking_threads,
          std::chrono::milliseconds blocking_idle_limit = std::chrono::seconds(15));
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process-wide runtime, started on first use.
  static Runtime& shared();

  asio::io_context& io();

  // Runs `fn` on a worker thread.
  void post(std::function<void()> fn);
  // Runs `fn` on the blocking pool: on a free pool thread, on a new one while there are fewer than
  // the bound, else once a thread is free.
  void post_blocking(std::move_only_function<void()> fn);
  // The blocking pool's threads alive now.
  std::size_t blocking_threads() const;

  // Stops accepting work, lets running and queued jobs finish and joins every thread.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovra::framework
