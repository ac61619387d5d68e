#pragma once
// The asynchronous runtime shared by commands and background loops: an event loop served by a few
// worker threads, and a separate, generously sized pool for blocking jobs (child processes, files,
// the registry). Kept free of Asio's headers; coroutine helpers live in framework/async.hpp.
#include <cstddef>
#include <functional>
#include <memory>

namespace asio {
class io_context;
class thread_pool;
}  // namespace asio

namespace tovra::framework {

class Runtime {
 public:
  Runtime(std::size_t workers, std::size_t blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process-wide runtime, started on first use.
  static Runtime& shared();

  asio::io_context& io();
  asio::thread_pool& blocking_pool();

  // Runs `fn` on a worker thread.
  void post(std::function<void()> fn);
  // Runs `fn` on the blocking pool.
  void post_blocking(std::function<void()> fn);

  // Stops accepting work, lets running jobs finish and joins every thread.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovra::framework
