#pragma once
// Facts about and small services for the running process.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::platform {

// The full path of the running executable, when the system can tell.
std::optional<std::filesystem::path> executable_path();

// The program's arguments after its own name, as UTF-8. On Windows they come from the wide
// command line: the narrow `argv` is in the ANSI code page and loses every other character.
// Here `argv` as given.
std::vector<std::string> program_arguments(int argc, char** argv);

// The id the system gave this process.
std::uint32_t current_process_id();

// False only when the system says no process has id `pid`; a process the system will not tell
// about (another user's, say) counts as running.
bool process_may_be_running(std::uint32_t pid);

// Gives the process its application identity for the taskbar and notifications; false when the
// system refuses. Nothing to do on this backend.
bool set_app_user_model_id(std::string_view id);

// Runs `fn` on a new thread with a stack of `stack_bytes` and waits for it. When the thread could
// not be created, `fn` did not run and the error is the system's description.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          std::string_view name,
                                                          const std::function<void()>& fn);

// Names the calling thread for debuggers and process lists; the system may shorten the name.
void name_current_thread(std::string_view name);

}  // namespace tovra::platform
