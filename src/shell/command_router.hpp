#pragma once
// The application's command router: every page call that is not a framework command arrives here,
// is matched exactly against the command table and is answered at once or by its own task.
#include <span>
#include <string_view>

#include "framework/async.hpp"
#include "framework/call.hpp"
#include "shell/command_tasks.hpp"

namespace tovra::shell {

struct CommandEntry {
  std::string_view name;
  RunKind kind;
  // AtOnce commands answer inside the router; the others run `task` on the runtime.
  Answer (*at_once)(const framework::Call& call) = nullptr;
  framework::Task<Answer> (*task)(framework::Call call) = nullptr;
  // False for a command whose call is never answered (`quit_app`: the process ends first).
  bool answers = true;
};

// The 62 commands, in the table's order.
std::span<const CommandEntry> command_table();

// The command named exactly `name` (bytes, case-sensitive), or nullptr.
const CommandEntry* find_command(std::string_view name);

// The router: false for an unknown name (the framework then rejects the call).
bool invoke_handler(framework::Call call);

}  // namespace tovra::shell
