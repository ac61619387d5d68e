#include "agent/agent_daily_summary.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "record/agent_state_store.hpp"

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
constexpr std::int64_t kLargestRunAgeSeconds = 691'200;  // 8 days
constexpr auto kPassPeriod = std::chrono::seconds(60);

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
  return {std::move(kind),
          std::string(title),
          std::string(body),
          std::string(title),
          std::string(body),
          tone.value_or("friendly"),
          0};
}

// The record waits on its lock and the disk, so it is read on the blocking pool.
framework::Task<record::AgentState> load_off_the_runtime() {
  auto job = [] { return record::load_agent_state(); };
  co_return (co_await framework::run_blocking(job)).value_or(record::agent_state_default());
}

std::optional<record::AgentRunHistoryEntry> last_entry(const record::AgentState& state) {
  if (state.history.empty()) return std::nullopt;
  return state.history.back();
}

// True when the newest run is 8 days old or more; an unreadable or future time counts as recent.
bool run_too_old(const std::optional<record::AgentRunHistoryEntry>& last) {
  if (!last) return false;
  const auto scanned = core::parse_rfc3339(last->scanned_at);
  if (!scanned) return false;
  const auto age =
      std::chrono::duration_cast<std::chrono::seconds>(core::clock().now_utc() - *scanned);
  return age.count() >= kLargestRunAgeSeconds;
}

framework::Task<void> settle(const std::string& today, DailySummaryMemory& memory) {
  memory.settled_date = today;
  auto job = [today] { persist_last_daily_summary_date(today); };
  co_await framework::run_blocking(job);
}

}  // namespace

std::optional<std::string> requested_tone(const std::optional<std::string>& argument) {
  if (!argument || argument->empty() || *argument == "auto") return std::nullopt;
  return argument;
}

DailySummaryPreview compose_daily_summary_from(
    const std::vector<record::AgentRunHistoryEntry>& history,
    const std::optional<std::string>& tone, const std::chrono::year_month_day& today) {
  if (history.empty())
    return fixed_kind("first_run", "Ready when you are",
                      "Run your first scan to see what I can find.", tone);
  const record::AgentRunHistoryEntry& last = history.back();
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
    const double yearly =
        positive_or_zero(last.total_energy_savings_kwh) * kEuroPerKwh * kMonthsPerYear;
    preview.tile_line_2 = yearly < 1.0 ? "Less than EUR1 in electricity over a year"
                                       : "Roughly EUR" + std::to_string(rounded_count(yearly)) +
                                             " in electricity over a year";
  } else {
    const Equivalent& equivalent = kEquivalents[day % 5];
    const double count = positive_or_zero(last.total_co2_savings_g) / equivalent.grams_per_unit;
    preview.tile_line_2 =
        "Like " + std::to_string(rounded_count(count)) + " " + std::string(equivalent.unit);
  }
  return preview;
}

DailySummaryPreview compose_daily_summary(const std::optional<std::string>& tone) {
  const record::AgentState state = record::load_agent_state();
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

AgentPopupPayload daily_summary_popup_payload(
    const DailySummaryPreview& preview, const std::optional<record::AgentRunHistoryEntry>& last) {
  AgentPopupPayload payload;
  payload.title = preview.title;
  payload.body = preview.body;
  if (last) {
    payload.co2_g = last->total_co2_savings_g;
    payload.energy_wh = last->total_energy_savings_kwh * 1000.0;
    payload.annual_cost_eur = last->total_energy_savings_kwh * kEuroPerKwh * kMonthsPerYear;
    payload.findings_count = static_cast<std::uint32_t>(last->candidate_count);
  }
  return payload;
}

void persist_last_daily_summary_date(const std::string& date) {
  const auto written = record::AgentStateStore::instance().update(
      [&](record::AgentState& state) { state.last_daily_summary_date = date; });
  if (!written)
    log::tagged("daily-summary", "last_daily_summary_date persist failed: " + written.error());
}

framework::Task<void> daily_summary_pass(std::shared_ptr<framework::App> app, PopupShower show,
                                         DailySummaryMemory& memory) {
  const record::AgentState state = co_await load_off_the_runtime();
  const auto& settings = state.notification_settings;
  if (!settings.daily_summary.enabled) co_return;

  const core::LocalDateTime local = core::clock().local_now();
  const std::string today = local.date_text();
  if (state.last_daily_summary_date == today || memory.settled_date == today) co_return;

  const auto quiet = record::quiet_window(settings.quiet_hours.enabled, settings.quiet_hours.start,
                                          settings.quiet_hours.end);
  const unsigned due = record::daily_summary_due_minute(settings.daily_summary.time, quiet);
  // Quiet hours that reach past the moved due minute would hold the day open for ever.
  if (quiet && quiet->contains(due)) {
    co_await settle(today, memory);
    co_return;
  }
  const unsigned now = local.minute_of_day();
  if (now < due) co_return;
  if (quiet && quiet->contains(now)) co_return;

  const DailySummaryPreview preview =
      compose_daily_summary_from(state.history, std::nullopt, local.date());
  const auto last = last_entry(state);
  if (preview.kind == "ready" && !run_too_old(last)) {
    const auto shown = co_await show(app, daily_summary_popup_payload(preview, last));
    if (!shown) log::line("Daily summary popup show failed: " + shown.error());
  }
  co_await settle(today, memory);
}

framework::Task<void> daily_summary_loop(std::shared_ptr<framework::App> app, PopupShower show) {
  DailySummaryMemory memory;
  for (;;) {
    co_await daily_summary_pass(app, show, memory);
    co_await framework::sleep_for(kPassPeriod);
  }
}

framework::Task<std::expected<std::string, std::string>> trigger_daily_summary_now(
    std::shared_ptr<framework::App> app, PopupShower show, std::optional<std::string> tone) {
  const record::AgentState state = co_await load_off_the_runtime();
  const DailySummaryPreview preview =
      compose_daily_summary_from(state.history, tone, core::clock().local_now().date());
  const auto shown = co_await show(app, daily_summary_popup_payload(preview, last_entry(state)));
  if (!shown) co_return std::unexpected(shown.error());
  co_return preview.body;
}

}  // namespace tovra::agent
