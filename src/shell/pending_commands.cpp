#include "shell/pending_commands.hpp"

#include <array>

namespace tovra::shell {
namespace {

// Every command has its body now; a command added before its body is listed here.
const std::array<PendingCommand, 0> kPending{};

const PendingCommand* find_pending(std::string_view name) {
  for (const auto& p : kPending)
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace

std::span<const PendingCommand> pending_commands() {
  return kPending;
}

bool is_pending(std::string_view name) {
  return find_pending(name) != nullptr;
}

Answer pending_answer(const framework::Call& call) {
  const PendingCommand* pending = find_pending(call.command);
  if (pending == nullptr) return std::unexpected("command " + call.command + " not found");
  const CommandArgs args(call.command, call.args);
  for (const auto& arg : pending->args) {
    if (auto ok = args.check(arg); !ok) return std::unexpected(ok.error());
  }
  return std::unexpected("Failed to " + std::string(pending->action) +
                         ": not available in this build yet");
}

framework::Task<Answer> pending_task(framework::Call call) {
  co_return pending_answer(call);
}

}  // namespace tovra::shell
