#include "framework/runtime.hpp"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace tovra::framework {
namespace {

// Threads are made when a job finds none free and end after `idle_limit` without work, so a
// quiet process keeps none, and a burst (an agent scan's steps, a batch of child processes) gets
// as many as it needs up to the bound.
class ElasticPool {
 public:
  ElasticPool(std::size_t max_threads, std::chrono::milliseconds idle_limit)
      : max_threads_(max_threads), idle_limit_(idle_limit) {}
  ~ElasticPool() { join(); }

  void post(std::move_only_function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    reap_locked();
    if (idle_ >= jobs_.size() || threads_.size() >= max_threads_) {
      wake_.notify_one();
      return;
    }
    auto slot = threads_.emplace(threads_.end());
    *slot = std::thread([this, slot] { serve(slot); });
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return threads_.size() - ended_.size();
  }

  void join() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    while (!threads_.empty()) {
      auto slot = threads_.begin();
      std::thread thread = std::move(*slot);
      threads_.erase(slot);
      std::erase(ended_, slot);
      lock.unlock();
      if (thread.joinable()) thread.join();
      lock.lock();
    }
  }

 private:
  using Slot = std::list<std::thread>::iterator;

  void serve(Slot self) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (jobs_.empty()) {
        if (stopping_) break;
        ++idle_;
        const bool woken =
            wake_.wait_for(lock, idle_limit_, [this] { return !jobs_.empty() || stopping_; });
        --idle_;
        if (!woken) break;
        continue;
      }
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
    }
    // The next post or the final join joins this thread.
    if (!stopping_) ended_.push_back(self);
  }

  // Joins the threads that ended for want of work; they have left serve() or are about to.
  void reap_locked() {
    for (Slot slot : ended_) {
      slot->join();
      threads_.erase(slot);
    }
    ended_.clear();
  }

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_limit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> jobs_;
  std::list<std::thread> threads_;
  std::vector<Slot> ended_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace

struct Runtime::Impl {
  Impl(std::size_t workers, std::size_t blocking_threads, std::chrono::milliseconds idle_limit)
      : work(asio::make_work_guard(io)), pool(blocking_threads, idle_limit) {
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back([this] { io.run(); });
  }

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  ElasticPool pool;
  std::vector<std::thread> threads;
  bool stopped = false;
};

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads,
                 std::chrono::milliseconds blocking_idle_limit)
    : impl_(std::make_unique<Impl>(std::max<std::size_t>(workers, 1),
                                   std::max<std::size_t>(blocking_threads, 1),
                                   blocking_idle_limit)) {}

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

void Runtime::post(std::function<void()> fn) {
  asio::post(impl_->io, std::move(fn));
}

void Runtime::post_blocking(std::move_only_function<void()> fn) {
  impl_->pool.post(std::move(fn));
}

std::size_t Runtime::blocking_threads() const {
  return impl_->pool.size();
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
