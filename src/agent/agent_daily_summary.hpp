#pragma once
// The daily summary: a short check-in about the last recorded run, composed in one of three
// tones, shown once a day in the popup at the user's time outside quiet hours.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/agent_run_history_entry.hpp"
#include "core/json.hpp"

namespace tovra::agent {

struct DailySummaryPreview {
  std::string kind;  // "first_run", "all_clear" or "ready"
  std::string title;
  std::string body;
  std::string tile_line_1;
  std::string tile_line_2;
  std::string tone;
  std::uint32_t template_index = 0;
  bool operator==(const DailySummaryPreview&) const = default;
};

// The tone a command's "tone" argument asks for: none when absent, empty or "auto".
std::optional<std::string> requested_tone(const std::optional<std::string>& argument);

// The summary of the newest entry of `history` on the local date `today`.
DailySummaryPreview compose_daily_summary_from(const std::vector<AgentRunHistoryEntry>& history,
                                               const std::optional<std::string>& tone,
                                               const std::chrono::year_month_day& today);
// The same from the stored record and today's local date. Never fails.
DailySummaryPreview compose_daily_summary(const std::optional<std::string>& tone);

json::Ordered daily_preview_to_json(const DailySummaryPreview& preview);

}  // namespace tovra::agent
