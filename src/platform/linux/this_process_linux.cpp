/*
 * Wraps the process and thread calls of POSIX and Linux: arguments, ids, the running executable,
 * and a function run on a thread with a chosen stack size. That last call blocks until the thread
 * ends, which lets the new thread borrow data from its caller's stack.
 */
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <string>

#include "platform/this_process.hpp"

namespace tovra::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

bool process_may_be_running(std::uint32_t pid) {
  // kill() takes 0 and negative numbers as process groups, so 0 and values that would turn
  // negative as pid_t are refused first.
  if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
  // Signal 0 delivers nothing and just tests for the process. EPERM means it exists but belongs to
  // someone else, so that counts as running.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

bool set_app_user_model_id(std::string_view) {
  return true;
}

namespace {

// Lives on the stack of run_on_thread_with_stack; it and the function behind fn stay valid because
// that call joins the thread.
struct ThreadStart {
  const std::function<void()>* fn;
  std::string name;
};

void* thread_main(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  name_current_thread(start->name);
  (*start->fn)();
  return nullptr;
}

}  // namespace

void name_current_thread(std::string_view name) {
  // Thread names are limited to 15 bytes here.
  ::pthread_setname_np(::pthread_self(), std::string(name.substr(0, 15)).c_str());
}

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          std::string_view name,
                                                          const std::function<void()>& fn) {
  pthread_attr_t attr;
  if (int e = ::pthread_attr_init(&attr); e != 0) return std::unexpected(std::strerror(e));
  ThreadStart start{&fn, std::string(name)};
  pthread_t thread;
  int e = ::pthread_attr_setstacksize(&attr, stack_bytes);
  // Skipped when the stack size was refused, so e holds the first error; pthread calls return it
  // rather than setting errno.
  if (e == 0) e = ::pthread_create(&thread, &attr, thread_main, &start);
  ::pthread_attr_destroy(&attr);
  if (e != 0)
    return std::unexpected(std::string(std::strerror(e)) + " (os error " + std::to_string(e) + ")");
  ::pthread_join(thread, nullptr);
  return {};
}

}  // namespace tovra::platform
