#include "framework/runtime.hpp"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <thread>
#include <vector>

namespace tovra::framework {

struct Runtime::Impl {
  Impl(std::size_t workers, std::size_t blocking_threads)
      : work(asio::make_work_guard(io)), pool(blocking_threads) {
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back([this] { io.run(); });
  }

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  asio::thread_pool pool;
  std::vector<std::thread> threads;
  bool stopped = false;
};

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : impl_(std::make_unique<Impl>(std::max<std::size_t>(workers, 1),
                                   std::max<std::size_t>(blocking_threads, 1))) {}

Runtime::~Runtime() {
  shutdown();
}

Runtime& Runtime::shared() {
  // Lives for the whole process: background loops never end, so it is never destroyed.
  static Runtime* runtime =
      new Runtime(std::max(2u, std::min(4u, std::thread::hardware_concurrency())), 64);
  return *runtime;
}

asio::io_context& Runtime::io() {
  return impl_->io;
}
asio::thread_pool& Runtime::blocking_pool() {
  return impl_->pool;
}

void Runtime::post(std::function<void()> fn) {
  asio::post(impl_->io, std::move(fn));
}

void Runtime::post_blocking(std::function<void()> fn) {
  asio::post(impl_->pool, std::move(fn));
}

void Runtime::shutdown() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  impl_->work.reset();
  impl_->io.stop();
  for (auto& t : impl_->threads) t.join();
  impl_->pool.join();
}

}  // namespace tovra::framework
