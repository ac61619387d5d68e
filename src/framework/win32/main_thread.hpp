#pragma once
// The event loop's thread owns every window, the tray icon and the webviews; other threads hand it
// work through a hidden window of its own, whose posted messages every message loop on that thread
// dispatches (menus, dialogs and window moves run loops of their own).
#include <windows.h>

#include <functional>
#include <type_traits>

#include "framework/loop_thread.hpp"

namespace tovra::framework::win32 {

// Records the calling thread as the event loop's thread and `window` as the one that runs what
// is posted to it. A null window stops taking posts (what is queued then is dropped).
void set_loop_window(HWND window);

// Runs `fn` on the event loop's thread: at once when called there, else queued in order.
void post_to_main(std::function<void()> fn);

// Runs what was posted; called by the loop window for its run message.
void run_posted();

// The message the loop window receives for posted work.
inline constexpr UINT kRunPostedMessage = WM_APP + 1;

// Runs `fn` on the event loop's thread and waits for its result.
template <typename F>
std::invoke_result_t<F> call_on_main(F fn) {
  return call_on_loop_thread(std::move(fn), post_to_main);
}

}  // namespace tovra::framework::win32
