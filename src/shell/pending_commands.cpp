#include "shell/pending_commands.hpp"

#include <array>

namespace tovra::shell {
namespace {

using F = ArgForm;
constexpr ArgSpec kTone[] = {{"tone", F::OptionalText}};
constexpr ArgSpec kPath[] = {{"path", F::Text}};

const PendingCommand kPending[] = {
    {"agent_daily_preview", "compose daily preview", kTone},
    {"trigger_smart_alert_check", "check smart alerts", {}},
    {"trigger_daily_summary_now", "show daily summary", kTone},
};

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
