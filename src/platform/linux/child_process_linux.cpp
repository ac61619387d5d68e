#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <expected>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"

extern char** environ;

namespace tovra::platform {
namespace {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // close() is not retried on EINTR: on Linux the descriptor is gone either way.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  UniqueFd read_end, write_end;
};

std::optional<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

UniqueFd open_dev_null(int flags) {
  int fd;
  do {
    fd = ::open("/dev/null", flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

// The child reads its input from a memory file, so a child that never reads cannot block us and
// one that exits early cannot raise SIGPIPE here.
UniqueFd memory_file_with(const std::string& text) {
  UniqueFd fd(::memfd_create("tovra-stdin", MFD_CLOEXEC));
  if (!fd.valid()) return fd;
  std::size_t done = 0;
  while (done < text.size()) {
    const auto n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return UniqueFd();
    done += static_cast<std::size_t>(n);
  }
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) return UniqueFd();
  return fd;
}

// A pidfd turns "the child has exited" into a pollable event; without one we look every few ms.
UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return UniqueFd();
#endif
}

// True once the child has exited; it is left unreaped so its pid (and group id) stay ours.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  int rc;
  do {
    rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (rc < 0 && errno == EINTR);
  return rc < 0 || info.si_pid == pid;
}

int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool prepare(int in_fd, int out_fd, int err_fd) {
    // Own process group, so that the time limit can end the child and everything it started.
    // Signal mask and ignored signals are not inherited from whichever thread calls us.
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    return ::posix_spawn_file_actions_adddup2(&actions_, in_fd, 0) == 0 &&
           ::posix_spawn_file_actions_adddup2(&actions_, out_fd, 1) == 0 &&
           ::posix_spawn_file_actions_adddup2(&actions_, err_fd, 2) == 0 &&
           // Descriptors that other code opened without O_CLOEXEC stay with us, too.
           ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0 &&
           ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                  POSIX_SPAWN_SETSIGDEF) == 0 &&
           ::posix_spawnattr_setpgroup(&attr_, 0) == 0 &&
           ::posix_spawnattr_setsigmask(&attr_, &empty) == 0 &&
           ::posix_spawnattr_setsigdefault(&attr_, &defaults) == 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Appends what is readable; false once the pipe is at its end (or broken).
bool drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// The system's description of an error number; safe on any thread, unlike strerror.
std::string system_text(int error) {
  return std::generic_category().message(error);
}

// Starts `program` in a process group of its own with the three standard descriptors given; the
// error is the system's description of why it could not start.
std::expected<pid_t, std::string> spawn_in_own_group(const std::filesystem::path& program,
                                                     std::span<const std::string> args, int in_fd,
                                                     int out_fd, int err_fd) {
  SpawnSetup setup;
  if (!setup.prepare(in_fd, out_fd, err_fd)) return std::unexpected(system_text(errno));

  std::vector<std::string> argv_text;
  argv_text.reserve(args.size() + 1);
  argv_text.push_back(program.string());
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (const int rc = ::posix_spawn(&pid, argv_text.front().c_str(), setup.actions(), setup.attr(),
                                   argv.data(), environ);
      rc != 0) {
    return std::unexpected(system_text(rc));
  }
  return pid;
}

// Waits for a child nobody waits for, ends its group at the deadline (if it has one), and reaps
// it.
void watch_detached(pid_t pid, std::optional<std::chrono::steady_clock::time_point> deadline) {
  UniqueFd pidfd = open_pidfd(pid);
  for (;;) {
    if (has_exited(pid)) break;
    std::int64_t timeout_ms = pidfd.valid() ? 60'000 : 50;
    if (deadline) {
      const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (remaining.count() <= 0) {
        ::kill(-pid, SIGKILL);
        break;
      }
      timeout_ms = std::min<std::int64_t>(remaining.count(), timeout_ms);
    }
    if (pidfd.valid()) {
      pollfd fd{pidfd.get(), POLLIN, 0};
      (void)::poll(&fd, 1, static_cast<int>(timeout_ms));
    } else {
      ::usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    }
  }
  (void)reap(pid);
}

std::vector<char*> argv_of(std::vector<std::string>& argv_text) {
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

ChildResult run_child(const std::filesystem::path& program, std::span<const std::string> args,
                      const ChildOptions& options) {
  using Clock = std::chrono::steady_clock;
  ChildResult result;
  const auto deadline = Clock::now() + child_time_limit(options);

  UniqueFd child_in =
      options.stdin_text ? memory_file_with(*options.stdin_text) : open_dev_null(O_RDONLY);
  auto out_pipe = make_pipe();
  std::optional<Pipe> err_pipe;
  UniqueFd err_null;
  if (options.capture_stderr) {
    err_pipe = make_pipe();
  } else {
    err_null = open_dev_null(O_WRONLY);
  }
  if (!child_in.valid() || !out_pipe || (options.capture_stderr ? !err_pipe : !err_null.valid())) {
    result.start_error = system_text(errno);
    return result;
  }
  const int child_err = err_pipe ? err_pipe->write_end.get() : err_null.get();

  const auto spawned =
      spawn_in_own_group(program, args, child_in.get(), out_pipe->write_end.get(), child_err);
  if (!spawned) {
    result.start_error = spawned.error();
    return result;
  }
  const pid_t pid = *spawned;
  result.started = true;

  // Our copies of the child's ends must go, or the pipes never report their end.
  child_in.reset();
  out_pipe->write_end.reset();
  err_null.reset();
  if (err_pipe) err_pipe->write_end.reset();

  UniqueFd out_fd = std::move(out_pipe->read_end);
  UniqueFd err_fd = err_pipe ? std::move(err_pipe->read_end) : UniqueFd();
  UniqueFd pidfd = open_pidfd(pid);
  bool exited = false;

  for (;;) {
    if (!pidfd.valid() && !exited) exited = has_exited(pid);
    if (exited && !out_fd.valid() && !err_fd.valid()) break;

    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) {
      result.timed_out = true;
      break;
    }
    int timeout_ms = static_cast<int>(std::min<std::int64_t>(remaining.count(), 60'000));
    if (!pidfd.valid() && !exited) timeout_ms = std::min(timeout_ms, 10);

    pollfd fds[3];
    nfds_t count = 0;
    int out_slot = -1, err_slot = -1, pid_slot = -1;
    if (out_fd.valid()) {
      out_slot = static_cast<int>(count);
      fds[count++] = pollfd{out_fd.get(), POLLIN, 0};
    }
    if (err_fd.valid()) {
      err_slot = static_cast<int>(count);
      fds[count++] = pollfd{err_fd.get(), POLLIN, 0};
    }
    if (pidfd.valid() && !exited) {
      pid_slot = static_cast<int>(count);
      fds[count++] = pollfd{pidfd.get(), POLLIN, 0};
    }

    const int ready = ::poll(fds, count, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Should not happen; end the child rather than spin.
      result.timed_out = true;
      break;
    }
    if (out_slot >= 0 && fds[out_slot].revents != 0 && !drain(out_fd.get(), result.stdout_bytes)) {
      out_fd.reset();
    }
    if (err_slot >= 0 && fds[err_slot].revents != 0 && !drain(err_fd.get(), result.stderr_bytes)) {
      err_fd.reset();
    }
    if (pid_slot >= 0 && fds[pid_slot].revents != 0) exited = true;
  }

  // The child is not reaped yet, so its group id cannot have been reused.
  if (result.timed_out) ::kill(-pid, SIGKILL);
  out_fd.reset();
  err_fd.reset();

  const int status = reap(pid);
  if (status >= 0 && WIFEXITED(status) && !result.timed_out) result.exit_code = WEXITSTATUS(status);
  return result;
}

std::expected<void, std::string> start_child(const std::filesystem::path& program,
                                             std::span<const std::string> args, ChildLimit limit) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (limit == ChildLimit::Timed) deadline = std::chrono::steady_clock::now() + child_time_limit();
  UniqueFd in = open_dev_null(O_RDONLY);
  UniqueFd out = open_dev_null(O_WRONLY);
  if (!in.valid() || !out.valid()) return std::unexpected(system_text(errno));
  const auto pid = spawn_in_own_group(program, args, in.get(), out.get(), out.get());
  if (!pid) return std::unexpected(pid.error());
  try {
    std::thread(watch_detached, *pid, deadline).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child still runs, and is reaped when this process ends.
  }
  return {};
}

struct RunningChild::State {
  pid_t pid = -1;
  UniqueFd out;
  bool reaped = false;

  ~State() {
    if (reaped) return;
    ::kill(-pid, SIGKILL);
    out.reset();
    reap(pid);
  }
};

RunningChild::RunningChild(std::unique_ptr<State> state) : state_(std::move(state)) {}
RunningChild::RunningChild(RunningChild&&) noexcept = default;
RunningChild& RunningChild::operator=(RunningChild&&) noexcept = default;
RunningChild::~RunningChild() = default;

std::expected<RunningChild, RunningChild::StartError> RunningChild::start(
    const std::filesystem::path& program, std::span<const std::string> args,
    std::string_view stdin_text) {
  auto out_pipe = make_pipe();
  if (!out_pipe) return std::unexpected(StartError{true, system_text(errno)});
  UniqueFd child_in = memory_file_with(std::string(stdin_text));
  UniqueFd err_null = open_dev_null(O_WRONLY);
  if (!child_in.valid() || !err_null.valid())
    return std::unexpected(StartError{false, system_text(errno)});

  SpawnSetup setup;
  if (!setup.prepare(child_in.get(), out_pipe->write_end.get(), err_null.get()))
    return std::unexpected(StartError{false, system_text(errno)});

  std::vector<std::string> argv_text;
  argv_text.reserve(args.size() + 1);
  argv_text.push_back(program.string());
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  auto argv = argv_of(argv_text);

  auto state = std::make_unique<State>();
  const int rc = ::posix_spawn(&state->pid, argv_text.front().c_str(), setup.actions(),
                               setup.attr(), argv.data(), environ);
  if (rc != 0) {
    state->reaped = true;
    return std::unexpected(StartError{false, system_text(rc)});
  }
  state->out = std::move(out_pipe->read_end);
  return RunningChild(std::move(state));
}

std::uint32_t RunningChild::id() const {
  return static_cast<std::uint32_t>(state_->pid);
}

RunningChild::Output RunningChild::read_some(std::string& into, std::chrono::milliseconds wait) {
  if (!state_->out.valid()) return Output::End;
  pollfd fd{state_->out.get(), POLLIN, 0};
  const int ready =
      ::poll(&fd, 1, static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60'000)));
  if (ready <= 0) return Output::Quiet;  // nothing yet, or interrupted
  char buffer[8192];
  for (;;) {
    const auto n = ::read(state_->out.get(), buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      return Output::Data;
    }
    if (n < 0 && errno == EINTR) continue;
    state_->out.reset();
    return Output::End;
  }
}

void RunningChild::end_tree() {
  if (!state_->reaped) ::kill(-state_->pid, SIGKILL);
}

std::expected<std::optional<int>, std::string> RunningChild::wait() {
  state_->out.reset();
  if (state_->reaped) return std::unexpected(system_text(ECHILD));
  const int status = reap(state_->pid);
  const int error = errno;
  state_->reaped = true;
  if (status < 0) return std::unexpected(system_text(error));
  if (WIFEXITED(status)) return std::optional<int>(WEXITSTATUS(status));
  return std::optional<int>();
}

void end_process_tree(std::uint32_t id) {
  if (id == 0 || id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return;
  ::kill(-static_cast<pid_t>(id), SIGKILL);
}

std::expected<std::filesystem::path, std::string> find_on_search_path(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos)
    return std::unexpected(system_text(ENOENT));
  const char* path_text = std::getenv("PATH");
  const std::string_view search = path_text != nullptr ? path_text : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t begin = 0; begin <= search.size();) {
    auto end = search.find(':', begin);
    if (end == std::string_view::npos) end = search.size();
    const std::filesystem::path folder(search.substr(begin, end - begin));
    begin = end + 1;
    // An empty or relative entry would make the working folder decide which program runs.
    if (!folder.is_absolute()) continue;
    const auto candidate = folder / std::string(name);
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::unexpected(system_text(ENOENT));
}

std::expected<std::filesystem::path, std::string> find_python() {
  return find_on_search_path("python3");
}

}  // namespace tovra::platform
