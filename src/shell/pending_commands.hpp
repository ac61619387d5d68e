#pragma once
// Commands whose bodies belong to parts of the host not built yet. They read their arguments like
// the finished commands will, then answer "Failed to <action>: not available in this build yet".
#include <span>
#include <string_view>

#include "shell/command_args.hpp"
#include "shell/command_tasks.hpp"

namespace tovra::shell {

struct PendingCommand {
  std::string_view name;
  std::string_view action;  // "get system info"
  std::span<const ArgRule> args;
};

std::span<const PendingCommand> pending_commands();
bool is_pending(std::string_view name);

// The answer of a pending command for this call: an argument refusal or the "not available" text.
Answer pending_answer(const framework::Call& call);
framework::Task<Answer> pending_task(framework::Call call);

}  // namespace tovra::shell
