#include "device/sleep_stats.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/text.hpp"
#include "metrics/rounding.hpp"
#include "platform/process_runners.hpp"

namespace tovra::device {
namespace {

using std::chrono::seconds;
using std::chrono::sys_days;

constexpr double kGramsPerKwh = 386.0;
constexpr double kKgPerKwh = 0.386;
constexpr double kWeeksPerYear = 52.0;
// Standby hours when the sleep records tell too little: a machine that is never really off.
constexpr double kFallbackWeekHours = 168.0;
constexpr double kFastStartupStandbyKw = 0.0015;
constexpr double kSleepStandbyKw = 0.003;

enum class Kind { boot, wake, sleep, shutdown };

std::optional<Kind> kind_of(std::uint32_t event_id) {
  switch (event_id) {
    case 6005:
    case 12:
      return Kind::boot;
    case 107:
      return Kind::wake;
    case 42:
      return Kind::sleep;
    case 6006:
      return Kind::shutdown;
    default:
      return std::nullopt;
  }
}

// A local date and time counted on the wall clock, as if no zone change ever happened.
long long wall_seconds(const core::LocalDateTime& t) {
  const auto day = sys_days{t.date()}.time_since_epoch();
  return std::chrono::duration_cast<seconds>(day).count() + t.hour * 3600LL + t.minute * 60LL +
         t.second;
}

struct Mark {
  long long at;
  Kind kind;
};

// A span read from clocks that disagree (an event after now) adds nothing rather than taking off.
long long span(long long from, long long to) {
  return to > from ? to - from : 0;
}

}  // namespace

PowerWeek walk_power_events(const std::vector<EventEntry>& events, const core::LocalDateTime& now) {
  PowerWeek week;
  std::vector<Mark> marks;
  for (const auto& event : events) {
    const auto time = parse_event_time(event.time);
    if (!time) continue;
    const auto kind = kind_of(event.event_id);
    if (!kind) continue;
    if (*kind == Kind::sleep) ++week.sleep_events;
    if (*kind == Kind::shutdown) week.shutdown_seen = true;
    marks.push_back({wall_seconds(*time), *kind});
  }
  std::stable_sort(marks.begin(), marks.end(),
                   [](const Mark& a, const Mark& b) { return a.at < b.at; });

  // g++ 12 cannot see through std::optional here (a false maybe-uninitialized), so plain pairs.
  struct Open {
    bool open = false;
    long long at = 0;
  } active, asleep;
  const auto close = [](Open& span_start, long long at, long long& sum) {
    if (span_start.open) sum += span(span_start.at, at);
    span_start.open = false;
  };
  for (const auto& mark : marks) {
    switch (mark.kind) {
      case Kind::boot:
      case Kind::wake:
        close(asleep, mark.at, week.sleep_seconds);
        if (!active.open) active = {true, mark.at};
        break;
      case Kind::sleep:
        close(active, mark.at, week.active_seconds);
        asleep = {true, mark.at};
        break;
      case Kind::shutdown:
        // Hours off after a sleep stay sleep until the next start.
        close(active, mark.at, week.active_seconds);
        break;
    }
  }
  const long long end = wall_seconds(now);
  close(active, end, week.active_seconds);
  close(asleep, end, week.sleep_seconds);
  return week;
}

double wall_clock_week_hours(const core::Clock& clock) {
  const auto now = std::chrono::floor<seconds>(clock.now_utc());
  const auto week_ago = now - seconds(604'800);
  const long long wall = wall_seconds(clock.local_at(now)) - wall_seconds(clock.local_at(week_ago));
  return static_cast<double>(wall) / 3600.0;
}

bool hiberboot_enabled_in(std::string_view reg_output) {
  return reg_output.find("0x1") != std::string_view::npos;
}

bool query_hiberboot_enabled() {
  const std::array<std::string, 4> args{
      "query", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power", "/v",
      "HiberbootEnabled"};
  const auto run = platform::run_windows_tool("reg", args);
  return run && hiberboot_enabled_in(text::decode_utf8_lossy(run->stdout_bytes));
}

SleepHibernateStats sleep_stats_from(const PowerWeek& week, double week_hours,
                                     bool hiberboot_enabled) {
  const double active = std::min(week_hours, static_cast<double>(week.active_seconds) / 3600.0);
  const double asleep = std::min(week_hours, static_cast<double>(week.sleep_seconds) / 3600.0);
  const double never_off = std::max(kFallbackWeekHours - active, 0.0);

  bool fast_startup = false;
  double standby_kw = kSleepStandbyKw;
  double standby_hours = asleep;
  if (hiberboot_enabled) {
    fast_startup = true;
    standby_kw = kFastStartupStandbyKw;
    standby_hours = asleep >= 1.0 ? asleep : never_off;
  } else if (week.sleep_events < 2) {
    // Too few sleeps to tell anything: the measured sleep at the full standby draw.
  } else if (!week.shutdown_seen) {
    fast_startup = true;
    standby_kw = kFastStartupStandbyKw;
    standby_hours = asleep < 1.0 ? never_off : asleep;
  }
  const double energy = standby_hours * standby_kw;

  SleepHibernateStats stats;
  stats.total_sleep_hours = metrics::round_to(asleep, 2);
  stats.total_shutdown_hours = metrics::round_to(std::max(week_hours - active - asleep, 0.0), 2);
  stats.total_active_hours = metrics::round_to(active, 2);
  stats.fast_startup_detected = fast_startup;
  stats.estimated_sleep_energy_kwh = metrics::round_to(energy, 4);
  stats.estimated_sleep_co2_grams = metrics::round_to(energy * kGramsPerKwh, 2);
  stats.estimated_yearly_waste_kwh = metrics::round_to(energy * kWeeksPerYear, 2);
  stats.estimated_yearly_waste_co2_kg = metrics::round_to(energy * kWeeksPerYear * kKgPerKwh, 2);
  return stats;
}

std::expected<SleepHibernateStats, std::string> read_sleep_hibernate_stats() {
  const auto output = platform::run_powershell_query(power_events_script(ShortSleeps::Keep));
  if (!output) return std::unexpected("Failed to query event log: " + output.error());
  // No reading is not a week switched off: every start of the machine leaves a record.
  if (output->empty())
    return std::unexpected(std::string("Failed to query event log: PowerShell printed nothing"));
  const auto events = parse_event_entries(*output);
  if (events.empty())
    return std::unexpected(
        std::string("Failed to query event log: PowerShell printed no readable answer"));
  const core::Clock& clock = core::clock();
  const auto now = clock.local_at(std::chrono::floor<seconds>(clock.now_utc()));
  const double week_hours = wall_clock_week_hours(clock);
  const auto week = walk_power_events(events, now);
  return sleep_stats_from(week, week_hours, query_hiberboot_enabled());
}

json::Ordered sleep_hibernate_stats_to_json(const SleepHibernateStats& stats) {
  json::Ordered out = json::Ordered::object();
  out["total_sleep_hours"] = json::number(stats.total_sleep_hours);
  out["total_shutdown_hours"] = json::number(stats.total_shutdown_hours);
  out["total_active_hours"] = json::number(stats.total_active_hours);
  out["fast_startup_detected"] = stats.fast_startup_detected;
  out["estimated_sleep_energy_kwh"] = json::number(stats.estimated_sleep_energy_kwh);
  out["estimated_sleep_co2_grams"] = json::number(stats.estimated_sleep_co2_grams);
  out["estimated_yearly_waste_kwh"] = json::number(stats.estimated_yearly_waste_kwh);
  out["estimated_yearly_waste_co2_kg"] = json::number(stats.estimated_yearly_waste_co2_kg);
  return out;
}

}  // namespace tovra::device
