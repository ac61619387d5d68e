#include "apps/owner_process.hpp"

#include <algorithm>

#include "apps/command_line.hpp"
#include "apps/text_steps.hpp"
#include "core/text_case.hpp"

namespace tovra::apps {

bool is_shared_child_exe(std::string_view lower_file_name) {
  return detail::equals_any(lower_file_name, shared_child_exe_names);
}

std::optional<std::uint32_t> nearest_owner_process(
    std::uint32_t pid, std::span<const platform::ProcessInfo> processes) {
  constexpr int kMaxExamined = 10;
  std::uint32_t current = pid;
  for (int examined = 1;; ++examined) {
    const auto it = std::find_if(processes.begin(), processes.end(),
                                 [&](const platform::ProcessInfo& p) { return p.pid == current; });
    if (it == processes.end()) return std::nullopt;
    if (it->exe_path) {
      // Windows paths may reach us on any platform, so split by Windows rules.
      const auto file = text::to_lower(windows_file_name(it->exe_path->string()));
      if (!file.empty() && !is_shared_child_exe(file)) return current;
    }
    if (!it->parent_pid || *it->parent_pid == current || examined == kMaxExamined)
      return std::nullopt;
    current = *it->parent_pid;
  }
}

}  // namespace tovra::apps
