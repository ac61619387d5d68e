#include "shell/start_hidden.hpp"

#include <atomic>

namespace tovra::shell {
namespace {
std::atomic<bool> g_start_hidden{false};
}  // namespace

void set_start_hidden(bool hidden) {
  g_start_hidden.store(hidden);
}
bool start_hidden() {
  return g_start_hidden.load();
}

}  // namespace tovra::shell
