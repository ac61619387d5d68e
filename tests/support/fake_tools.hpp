#pragma once
// A temporary folder of fake Windows programs (tests/fakes/fake_tool.py installed under tool
// names), named by TOVRA_WINDOWS_TOOLS for the life of the object.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_env.hpp"

namespace tovra::testing {

struct FakeRule {
  std::optional<std::string> match;  // substring of the arguments joined by blanks; absent: any
  std::optional<std::string> stdout_text;
  std::optional<std::filesystem::path> stdout_file;  // raw bytes, e.g. a legacy code page
  std::optional<std::string> stderr_text;
  int exit_code = 0;
  double sleep_seconds = 0;
  double spawn_child_sleep_seconds = 0;
  // Writes `write_text` to the path that follows the argument `write_after_arg`.
  std::optional<std::string> write_after_arg;
  std::optional<std::string> write_text;
  // `stdout_text` is printed in this code page (a Python codec name such as "cp850"), as Windows
  // PowerShell prints to a pipe, unless the script makes PowerShell print UTF-8.
  std::optional<std::string> console_code_page;
  // Standard input is copied to standard output first.
  bool echo_stdin = false;
};

struct FakeCall {
  std::vector<std::string> args;
  int pid = 0;
  std::optional<int> child_pid;
};

class FakeTools {
 public:
  FakeTools();
  const std::filesystem::path& folder() const { return folder_; }
  // Installs the fake as `name` answering by `rules` (first match wins); returns its path.
  std::filesystem::path install(const std::string& name, const std::vector<FakeRule>& rules);
  // The calls made so far, oldest first; empty when the tool was never started.
  std::vector<FakeCall> calls(const std::string& name) const;

  // Installs the fake as a program of its own at `path` plus this system's program suffix
  // (".exe" on Windows), answering by `rules`; returns its path. Its calls are read with
  // calls_of(<that path>).
  static std::filesystem::path install_program(const std::filesystem::path& path,
                                               const std::vector<FakeRule>& rules);
  static std::vector<FakeCall> calls_of(const std::filesystem::path& program);
  bool was_called(const std::string& name) const;
  // Waits until `name` has recorded a call; false when none came within `within`.
  bool wait_until_called(const std::string& name,
                         std::chrono::milliseconds within = std::chrono::seconds(30)) const;

 private:
  TempDir root_;
  std::filesystem::path folder_;
  ScopedEnv env_;
};

// Makes every Windows program missing for the life of `env`. Here that is an unset tools folder;
// on Windows, where an unset folder means the system's own programs, an empty one.
void hide_windows_tools(ScopedEnv& env);
// The folder the Windows programs come from when no tools folder is named; none on this backend.
std::optional<std::filesystem::path> system_programs_folder();
// Whether a file needs an execute permission to be started (Windows has no such bit).
bool files_need_execute_permission();

// True when process `pid` no longer runs (gone, or a zombie waiting for its parent).
bool process_has_ended(int pid);
// Waits until process `pid` has ended; false when it still runs after `within`. The default is
// generous: a loaded machine (or wine) can take seconds to take a process down.
bool wait_until_ended(int pid, std::chrono::milliseconds within = std::chrono::seconds(15));

}  // namespace tovra::testing
