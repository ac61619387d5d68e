#pragma once
// The desktop's event loop runs on one thread, which owns every toolkit object. Each backend marks
// it and hands it work its own way; which thread it is and waiting on it for a result are the same
// everywhere.
#include <future>
#include <memory>
#include <type_traits>

namespace tovra::framework {

// Records the calling thread as the event loop's thread.
void mark_loop_thread();
bool on_loop_thread();

// Runs `fn` on the event loop's thread through `post` (which queues work there) and waits for its
// result; at once when called there.
template <typename F, typename Post>
std::invoke_result_t<F> call_on_loop_thread(F fn, Post&& post) {
  if (on_loop_thread()) return fn();
  auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(fn));
  auto result = task->get_future();
  post([task] { (*task)(); });
  return result.get();
}

}  // namespace tovra::framework
