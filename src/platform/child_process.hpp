#pragma once
// Starting a child program and collecting its output. Every child runs under the process-wide time
// limit, unless started as untimed; a child still running at the limit is ended together with the
// processes it started.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovra::platform {

struct ChildOptions {
  // Fed to the child's standard input; absent: standard input is connected to nothing.
  std::optional<std::string> stdin_text;
  // Standard error is discarded unless this is set.
  bool capture_stderr = false;
  // This child's own time limit, for a program whose normal run is known to take longer than the
  // process-wide guard; absent: the process-wide limit.
  std::optional<std::chrono::milliseconds> time_limit;
};

struct ChildResult {
  bool started = false;
  // Why the child could not be started (the system's text); empty once started.
  std::string start_error;
  // Present only when the child exited on its own within the time limit.
  std::optional<int> exit_code;
  std::string stdout_bytes;
  std::string stderr_bytes;
  // The child outlived the time limit and was ended with everything it started.
  bool timed_out = false;
};

// Runs `program` (an absolute path) with `args` as its argument vector (no shell) and waits for it.
// Safe to call from many threads at once.
ChildResult run_child(const std::filesystem::path& program, std::span<const std::string> args,
                      const ChildOptions& options = {});

// Whether a child started without waiting is held to the time limit. A program the user works
// through at their own pace (an uninstaller's wizard) must not be ended under them.
enum class ChildLimit { Timed, Untimed };

// Starts `program` (an absolute path) with `args` and does not wait for it: its output goes nowhere
// and it is reaped in the background; a timed child still running at the time limit is ended with
// its group. The error is the system's text when it could not be started.
std::expected<void, std::string> start_child(const std::filesystem::path& program,
                                             std::span<const std::string> args,
                                             ChildLimit limit = ChildLimit::Timed);

// The time limit of every child started from now on that has none of its own; 120 s unless
// changed.
void set_child_time_limit(std::chrono::milliseconds limit);
std::chrono::milliseconds child_time_limit();
// The limit that holds for a child started with `options`.
std::chrono::milliseconds child_time_limit(const ChildOptions& options);

// A child whose standard output is read while it runs; its standard input is a given text and its
// standard error goes nowhere. It leads a process group of its own, so ending it ends everything
// it started. Its owner keeps the time: a child still there when the object goes is ended with its
// group and reaped.
class RunningChild {
 public:
  struct StartError {
    bool no_output_pipe = false;  // the output could not be captured, so nothing was started
    std::string text;             // the system's description
  };
  enum class Output { Data, End, Quiet };

  static std::expected<RunningChild, StartError> start(const std::filesystem::path& program,
                                                       std::span<const std::string> args,
                                                       std::string_view stdin_text);
  RunningChild(RunningChild&&) noexcept;
  RunningChild& operator=(RunningChild&&) noexcept;
  ~RunningChild();

  std::uint32_t id() const;
  // Appends at most 8,192 bytes of standard output that arrive within `wait`: Data when some
  // came, End once the output is closed, Quiet when nothing came in time.
  Output read_some(std::string& into, std::chrono::milliseconds wait);
  // Ends the child and its process group at once (until it is waited for).
  void end_tree();
  // Closes the output and waits for the child: its exit code, or none when a signal ended it;
  // the error is the system's text.
  std::expected<std::optional<int>, std::string> wait();

 private:
  struct State;
  explicit RunningChild(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Ends process `id` and every process of its group, at once. Only for a child of ours that has not
// been waited for, whose id therefore cannot belong to anyone else yet.
void end_process_tree(std::uint32_t id);

// The program `name` as the search path finds it (only absolute folders of PATH are looked at);
// the error is the system's description.
std::expected<std::filesystem::path, std::string> find_on_search_path(std::string_view name);
// The Python 3 interpreter: "python3" on the search path on this backend.
std::expected<std::filesystem::path, std::string> find_python();

}  // namespace tovra::platform
