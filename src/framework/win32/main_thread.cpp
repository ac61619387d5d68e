#include "framework/win32/main_thread.hpp"

#include <deque>
#include <mutex>

namespace tovra::framework::win32 {
namespace {

std::mutex queue_mutex;
std::deque<std::function<void()>> queue;
HWND loop_window = nullptr;  // under queue_mutex
// At most one run message is in flight.
bool run_pending = false;  // under queue_mutex

}  // namespace

void set_loop_window(HWND window) {
  mark_loop_thread();
  std::lock_guard lock(queue_mutex);
  loop_window = window;
  run_pending = false;
  if (window == nullptr) queue.clear();
}

void post_to_main(std::function<void()> fn) {
  if (on_loop_thread()) {
    fn();
    return;
  }
  std::lock_guard lock(queue_mutex);
  if (loop_window == nullptr) return;
  queue.push_back(std::move(fn));
  if (!run_pending && PostMessageW(loop_window, kRunPostedMessage, 0, 0)) run_pending = true;
}

void run_posted() {
  // One piece of work per message, the next one posted before it runs: work that opens a menu or
  // a dialog (a loop of its own) leaves the rest to that loop, still in order.
  std::function<void()> fn;
  {
    std::lock_guard lock(queue_mutex);
    run_pending = false;
    if (queue.empty()) return;
    fn = std::move(queue.front());
    queue.pop_front();
    if (!queue.empty() && loop_window != nullptr &&
        PostMessageW(loop_window, kRunPostedMessage, 0, 0))
      run_pending = true;
  }
  fn();
}

}  // namespace tovra::framework::win32
