#pragma once
// The host's one convention for child programs whose output it wants: start the program hidden,
// wait for it and return its trimmed standard output, or nothing when anything went wrong.
#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/child_process.hpp"

namespace tovra::platform {

// Runs "powershell" "-NoProfile" "-NonInteractive" "-Command" <script>; the script is one argument,
// preceded by the line that makes PowerShell print UTF-8 (as in every runner that takes a script).
std::optional<std::string> run_powershell(std::string_view script);

// Runs "powershell" "-NoProfile" "-NonInteractive" "-Command" <script> for a query whose output
// is read whatever the exit code: standard output decoded as UTF-8 (invalid bytes become U+FFFD)
// and trimmed, possibly empty. The error is a system text, only when the program could not be
// found, started or waited for (a child ended at the time limit included).
std::expected<std::string, std::string> run_powershell_query(std::string_view script);

// What a PowerShell run printed, each stream decoded as UTF-8 (invalid bytes become U+FFFD) and
// trimmed of Unicode white space; a child that did not exit normally counts as exit code -1.
struct PowerShellRun {
  int exit_code = 0;
  std::string out;
  std::string err;
};

// Runs "powershell" "-NoProfile" "-NonInteractive" followed by `args` ("-Command" or
// "-EncodedCommand" with its script) and waits for it: a user's profile that prints anything, or
// a prompt waiting for an answer nobody gives, would otherwise come before or instead of the
// script's own output. The error is a system text, only when the program could not be found,
// started or waited for (as for run_powershell_query).
std::expected<PowerShellRun, std::string> run_powershell_with(std::span<const std::string> args);

// The arguments every script run starts PowerShell with: the two switches above, "-Command" and
// the script after the line that makes PowerShell print UTF-8.
std::array<std::string, 4> powershell_script_args(std::string_view script);

// Runs the Windows program `program` with `args`, each passed as one argument in order.
// Present only when the program started, exited with 0 within the child time limit and printed
// something other than white space; the text is standard output decoded as UTF-8 (invalid bytes
// become U+FFFD) and trimmed of Unicode white space at both ends. Blocking; safe on any thread but
// the event loop's.
std::optional<std::string> run_hidden_command(std::string_view program,
                                              std::span<const std::string> args);

// The same two runs for callers that must tell a program that could not be started (the error is
// the system's message) from one that ran but gave no reading (an empty text).
std::expected<std::string, std::string> run_powershell_checked(std::string_view script);
std::expected<std::string, std::string> run_hidden_command_checked(
    std::string_view program, std::span<const std::string> args);

// Runs the Windows program `program` with `args` and waits for it, for callers that look at the
// exit code or standard error themselves. The error is the system's text when the program is not
// there, could not be started, or had to be ended at the child time limit.
std::expected<ChildResult, std::string> run_windows_tool(std::string_view program,
                                                         std::span<const std::string> args,
                                                         const ChildOptions& options = {});

// Starts the Windows program `program` with `args` without waiting for it; the error is the
// system's text when it is not there or could not be started.
std::expected<void, std::string> start_windows_tool(std::string_view program,
                                                    std::span<const std::string> args);

}  // namespace tovra::platform
