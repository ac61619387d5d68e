#pragma once
// How a desktop backend starts, the same on every toolkit: settle the single instance, create the
// windows, run the setup step, then hand the thread to the event loop.
#include <cstdio>
#include <expected>
#include <memory>
#include <optional>

#include "core/log.hpp"
#include "framework/application.hpp"

namespace tovra::framework {

// Creates every window hidden with its page loading, then runs the setup step once.
template <class DesktopApp>
std::expected<void, Error> create_windows_and_set_up(const std::shared_ptr<DesktopApp>& app) {
  if (auto created = app->create_windows(); !created) return created;
  if (const auto& setup = app->builder().setup) return setup(app);
  return {};
}

// The exit code of a start that found another instance running: 0 once that one was asked to come
// forward, 1 when it did not answer (`problem` says why).
inline int end_beside_running_instance(const Error& problem) {
  if (!problem.empty()) {
    log::tagged("instance", "already running, but it did not come forward: " + problem);
    return 1;
  }
  log::tagged("instance", "already running; this start ends");
  return 0;
}

// `claim` answers an exit code when this start is to end at once; `start` creates the windows and
// sets up; `loop` runs the event loop and answers the process's exit code.
template <class Claim, class Start, class Loop>
int run_desktop(Claim&& claim, Start&& start, Loop&& loop) {
  if (const std::optional<int> ends = claim()) return *ends;
  if (auto started = start(); !started) {
    std::fprintf(stderr, "error while running the application: %s\n", started.error().c_str());
    return 1;
  }
  return loop();
}

}  // namespace tovra::framework
