/*
 * Holds one atomic thread id, readable from every thread; until it is set, it equals no running
 * thread's id.
 */
#include "framework/loop_thread.hpp"

#include <atomic>
#include <thread>

namespace tovra::framework {
namespace {

std::atomic<std::thread::id> loop_thread_id{};

}  // namespace

void mark_loop_thread() {
  loop_thread_id = std::this_thread::get_id();
}

bool on_loop_thread() {
  return loop_thread_id.load() == std::this_thread::get_id();
}

}  // namespace tovra::framework
