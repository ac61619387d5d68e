#include "agent/agent_daily_summary.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "agent/agent_state_store.hpp"
#include "core/clock.hpp"

namespace tovra::agent {
namespace {

struct Template {
  std::string_view title;
  std::string_view body;
};

constexpr std::array<Template, 3> kFriendly = {{
    {"Reduce your carbon emissions", "We found the following potential savings:"},
    {"Save energy and money", "Tovra spotted these potential savings:"},
    {"Cleaner device awaits", "Here is what we can reclaim:"},
}};
constexpr std::array<Template, 3> kConcrete = {{
    {"Cleanup opportunities ready", "Tovra identified these savings:"},
    {"Reclaim wasted energy", "Potential savings on your device:"},
    {"Cut your digital footprint", "These wins are available now:"},
}};
constexpr std::array<Template, 3> kCurious = {{
    {"Worth a quick check?", "Some potential savings showed up:"},
    {"Found a few opportunities", "Could be worth a minute of your time:"},
    {"Quiet wins available", "Tovra noticed these savings for you:"},
}};

struct Equivalent {
  std::string_view unit;
  double grams_per_unit;
};

// Indexed by the day of the year mod 5.
constexpr std::array<Equivalent, 5> kEquivalents = {{
    {"km of driving", 192.0},
    {"cups of coffee", 21.0},
    {"smartphone charges", 8.22},
    {"LED bulb hours", 5.0},
    {"streaming minutes", 0.3},
}};

constexpr double kEuroPerKwh = 0.28;
constexpr double kMonthsPerYear = 12.0;

const std::array<Template, 3>& templates_for(std::string_view tone) {
  if (tone == "concrete") return kConcrete;
  if (tone == "curious") return kCurious;
  return kFriendly;
}

std::string weekday_tone(const std::chrono::year_month_day& date) {
  const unsigned weekday = std::chrono::weekday{std::chrono::sys_days{date}}.c_encoding();
  if (weekday == 1 || weekday == 2) return "friendly";  // Monday, Tuesday
  if (weekday == 3 || weekday == 4) return "concrete";  // Wednesday, Thursday
  return "curious";
}

unsigned day_of_year(const std::chrono::year_month_day& date) {
  using namespace std::chrono;
  const sys_days first{date.year() / January / 1};
  return static_cast<unsigned>((sys_days{date} - first).count()) + 1;
}

// Halves away from zero; below 0 or not a number gives 0, beyond the range the largest value.
std::uint64_t rounded_count(double value) {
  const double r = std::round(value);
  if (!(r > 0.0)) return 0;
  if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

double positive_or_zero(double value) {
  return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

DailySummaryPreview fixed_kind(std::string kind, std::string_view title, std::string_view body,
                               const std::optional<std::string>& tone) {
  return {std::move(kind),   std::string(title), std::string(body), std::string(title),
          std::string(body), tone.value_or("friendly"),           0};
}

}  // namespace

std::optional<std::string> requested_tone(const std::optional<std::string>& argument) {
  if (!argument || argument->empty() || *argument == "auto") return std::nullopt;
  return argument;
}

DailySummaryPreview compose_daily_summary_from(const std::vector<AgentRunHistoryEntry>& history,
                                               const std::optional<std::string>& tone,
                                               const std::chrono::year_month_day& today) {
  if (history.empty())
    return fixed_kind("first_run", "Ready when you are",
                      "Run your first scan to see what I can find.", tone);
  const AgentRunHistoryEntry& last = history.back();
  if (last.candidate_count == 0)
    return fixed_kind("all_clear", "All clear", "Nothing to clean up right now. Great work.", tone);

  const unsigned day = day_of_year(today);
  DailySummaryPreview preview;
  preview.kind = "ready";
  preview.tone = tone ? *tone : weekday_tone(today);
  preview.template_index = day % 3;
  const Template& chosen = templates_for(preview.tone)[preview.template_index];
  preview.title = chosen.title;
  preview.body = chosen.body;
  preview.tile_line_1 = std::to_string(last.candidate_count) + " items ready to clean";

  if (day % 2 == 1) {
    const double yearly = positive_or_zero(last.total_energy_savings_kwh) * kEuroPerKwh *
                          kMonthsPerYear;
    preview.tile_line_2 = yearly < 1.0 ? "Less than EUR1 in electricity over a year"
                                       : "Roughly EUR" + std::to_string(rounded_count(yearly)) +
                                             " in electricity over a year";
  } else {
    const Equivalent& equivalent = kEquivalents[day % 5];
    const double count = positive_or_zero(last.total_co2_savings_g) / equivalent.grams_per_unit;
    preview.tile_line_2 = "Like " + std::to_string(rounded_count(count)) + " " +
                          std::string(equivalent.unit);
  }
  return preview;
}

DailySummaryPreview compose_daily_summary(const std::optional<std::string>& tone) {
  const AgentState state = load_agent_state();
  return compose_daily_summary_from(state.history, tone, core::clock().local_now().date());
}

json::Ordered daily_preview_to_json(const DailySummaryPreview& preview) {
  json::Ordered out = json::Ordered::object();
  out["kind"] = preview.kind;
  out["title"] = preview.title;
  out["body"] = preview.body;
  out["tile_line_1"] = preview.tile_line_1;
  out["tile_line_2"] = preview.tile_line_2;
  out["tone"] = preview.tone;
  out["template_index"] = preview.template_index;
  return out;
}

}  // namespace tovra::agent
