#pragma once
// The event loop's thread owns every toolkit object; other threads hand it work through here.
#include <functional>
#include <future>
#include <type_traits>

namespace tovra::framework::gtk {

// Records the calling thread as the event loop's thread.
void mark_main_thread();
bool on_main_thread();

// Runs `fn` on the event loop's thread: at once when called there, else queued in order.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the event loop's thread and waits for its result.
template <typename F>
std::invoke_result_t<F> call_on_main(F fn) {
  if (on_main_thread()) return fn();
  auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(fn));
  auto result = task->get_future();
  post_to_main([task] { (*task)(); });
  return result.get();
}

}  // namespace tovra::framework::gtk
