#pragma once
// The event loop's thread owns every toolkit object; other threads hand it work through here.
#include <functional>
#include <type_traits>

#include "framework/loop_thread.hpp"

namespace tovra::framework::gtk {

// Runs `fn` on the event loop's thread: at once when called there, else queued in order.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the event loop's thread and waits for its result.
template <typename F>
std::invoke_result_t<F> call_on_main(F fn) {
  return call_on_loop_thread(std::move(fn), post_to_main);
}

}  // namespace tovra::framework::gtk
