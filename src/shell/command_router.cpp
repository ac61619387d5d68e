/*
 * Matches a page call by name against the command table and runs it, either on the spot or as a
 * spawned coroutine that responds when its body finishes. The index by name length is built once,
 * on the first lookup.
 */
#include "shell/command_router.hpp"

#include <array>
#include <vector>

namespace tovra::shell {
namespace {

// Must cover the longest table name in bytes: update_notification_settings has 28, and a longer
// name would index past the groups.
constexpr std::size_t kLongestName = 28;

// Names grouped by length, so a lookup compares only names of the caller's length.
const std::array<std::vector<const CommandEntry*>, kLongestName + 1>& by_length() {
  static const auto groups = [] {
    std::array<std::vector<const CommandEntry*>, kLongestName + 1> out;
    for (const auto& entry : command_table()) out[entry.name.size()].push_back(&entry);
    return out;
  }();
  return groups;
}

framework::Task<void> run_command_task(const CommandEntry* entry, framework::Call call) {
  // Taken before the call is moved into the body, because the answer is sent afterwards.
  auto responder = call.responder;
  Answer answer;
  try {
    answer = co_await entry->task(std::move(call));
  } catch (const std::exception& ex) {
    answer = std::unexpected(std::string(ex.what()));
  }
  if (entry->answers) respond(*responder, answer);
}

}  // namespace

const CommandEntry* find_command(std::string_view name) {
  if (name.size() > kLongestName) return nullptr;
  for (const CommandEntry* entry : by_length()[name.size()])
    if (entry->name == name) return entry;
  return nullptr;
}

bool invoke_handler(framework::Call call) {
  const CommandEntry* entry = find_command(call.command);
  if (entry == nullptr) return false;
  if (entry->kind == RunKind::AtOnce) {
    respond(*call.responder, entry->at_once(call));
    return true;
  }
  framework::spawn(run_command_task(entry, std::move(call)));
  return true;
}

}  // namespace tovra::shell
