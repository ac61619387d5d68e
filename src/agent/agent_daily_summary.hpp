#pragma once
// The daily summary: a short check-in about the last recorded run, composed in one of three
// tones, shown once a day in the popup at the user's time outside quiet hours.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/agent_popup_payload.hpp"
#include "agent/popup_shower.hpp"
#include "core/json.hpp"
#include "framework/app.hpp"
#include "framework/async.hpp"
#include "record/agent_run_history_entry.hpp"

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
DailySummaryPreview compose_daily_summary_from(
    const std::vector<record::AgentRunHistoryEntry>& history,
    const std::optional<std::string>& tone, const std::chrono::year_month_day& today);
// The same from the stored record and today's local date. Never fails.
DailySummaryPreview compose_daily_summary(const std::optional<std::string>& tone);

json::Ordered daily_preview_to_json(const DailySummaryPreview& preview);

// The popup content: the summary's texts with the numbers of `last` (all 0 without a run).
AgentPopupPayload daily_summary_popup_payload(
    const DailySummaryPreview& preview, const std::optional<record::AgentRunHistoryEntry>& last);

// Marks `date` ("%Y-%m-%d") as settled in the agent record; a failed write is logged.
void persist_last_daily_summary_date(const std::string& date);

// What the loop remembers between passes: the last local date it settled, so that a record that
// cannot be written does not bring the popup back every minute.
struct DailySummaryMemory {
  std::optional<std::string> settled_date;
};

// One pass: shows the summary when today is not settled, the due minute has come, quiet hours are
// not in force and the last run found something less than 8 days ago; then settles the day.
framework::Task<void> daily_summary_pass(std::shared_ptr<framework::App> app, PopupShower show,
                                         DailySummaryMemory& memory);
// A pass at once, then one 60 s after each pass ends; never ends.
framework::Task<void> daily_summary_loop(std::shared_ptr<framework::App> app, PopupShower show);

// Body of `trigger_daily_summary_now`: shows the summary at once, whatever the day's state, and
// answers its body text, or the popup's error text. Writes nothing.
framework::Task<std::expected<std::string, std::string>> trigger_daily_summary_now(
    std::shared_ptr<framework::App> app, PopupShower show, std::optional<std::string> tone);

}  // namespace tovra::agent
