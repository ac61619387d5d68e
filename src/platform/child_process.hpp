#pragma once
// Starting a child program and collecting its output. Every child runs under the process-wide time
// limit; a child still running at the limit is ended together with the processes it started.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tovra::platform {

struct ChildOptions {
  // Fed to the child's standard input; absent: standard input is connected to nothing.
  std::optional<std::string> stdin_text;
  // Standard error is discarded unless this is set.
  bool capture_stderr = false;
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

// Starts `program` (an absolute path) with `args` and does not wait for it: its output goes nowhere
// and it is reaped, or ended with its group at the time limit, in the background. The error is the
// system's text when it could not be started.
std::expected<void, std::string> start_child(const std::filesystem::path& program,
                                             std::span<const std::string> args);

// The time limit of every child started from now on; 120 s unless changed.
void set_child_time_limit(std::chrono::milliseconds limit);
std::chrono::milliseconds child_time_limit();

}  // namespace tovra::platform
