#include "device/uptime_backfill.hpp"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "device/daily_snapshot.hpp"
#include "metrics/rounding.hpp"
#include "platform/stored_file.hpp"

namespace tovra::device {
namespace {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;
using std::chrono::year_month_day;

// A start with nothing after it older than this is taken as switched off without a record.
constexpr seconds kLongestOpenPeriod{176'399};

// What a full-day record of this backfill looks like: only the hours and their CO2 figure, timed
// at the day's start in UTC. A snapshot the program wrote itself never carries that time.
bool is_backfilled_full_day(const DailySnapshot& day, const std::string& date) {
  return day.date == date && day.snapshot_time == date + "T00:00:00+00:00" &&
         day.total_memory_gb == 0 && day.used_memory_gb == 0 && day.top_apps.empty() &&
         day.top_background.empty() && day.uptime_hours >= 23.9;
}

enum class Room { Free, Rewritable, Taken };

// Whether day `date` may get a file: no file, or a full-day record this backfill wrote before.
Room room_for(const std::filesystem::path& file, const std::string& date) {
  std::error_code error;
  (void)std::filesystem::symlink_status(file, error);
  if (error) return Room::Free;  // missing, or its metadata unreadable
  const auto text = platform::read_stored_file(file, kMaxSnapshotFileBytes);
  if (!text) return Room::Taken;
  const auto record = daily_snapshot_from_text(*text);
  return record && is_backfilled_full_day(*record, date) ? Room::Rewritable : Room::Taken;
}

// The instant of a local time of day on `day`.
sys_seconds at_local(const year_month_day& day, unsigned hour, unsigned minute, unsigned second,
                     const core::Clock& clock) {
  return clock.utc_from_local(
      core::LocalDateTime{static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                          static_cast<unsigned>(day.day()), hour, minute, second});
}

DailySnapshot backfilled_day(const std::string& date, double hours) {
  DailySnapshot day;
  day.date = date;
  day.uptime_hours = hours;
  // 30 W for each hour on, at 0.386 g CO2 per Wh.
  day.total_co2_grams = metrics::round_to(hours * 30 * 0.386, 2);
  day.snapshot_time = date + "T00:00:00+00:00";
  return day;
}

}  // namespace

std::vector<OnPeriod> on_periods_from_events(const std::vector<EventEntry>& events,
                                             const core::Clock& clock, sys_seconds now) {
  struct Mark {
    sys_seconds at;
    bool on;
  };
  std::vector<Mark> marks;
  for (const auto& event : events) {
    const auto local = parse_event_time(event.time);
    if (!local) continue;
    bool on = false;
    switch (event.event_id) {
      case 6005:
      case 12:
      case 107:
        on = true;
        break;
      case 6006:
      case 42:
        on = false;
        break;
      default:
        continue;
    }
    marks.push_back({clock.utc_from_local(*local), on});
  }
  std::stable_sort(marks.begin(), marks.end(),
                   [](const Mark& a, const Mark& b) { return a.at < b.at; });
  // Of each run of marks in the same state only the first counts.
  marks.erase(std::unique(marks.begin(), marks.end(),
                          [](const Mark& a, const Mark& b) { return a.on == b.on; }),
              marks.end());

  const year_month_day today = clock.local_at(now).date();
  const sys_seconds week_start =
      at_local(year_month_day{sys_days{today} - days(6)}, 0, 0, 0, clock);
  std::vector<OnPeriod> periods;
  const auto keep = [&](sys_seconds start, sys_seconds end) {
    if (start < end) periods.push_back({start, end});
  };
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].on) {
      if (i + 1 < marks.size()) {
        keep(marks[i].at, marks[i + 1].at);
        ++i;
      } else if (now - marks[i].at <= kLongestOpenPeriod) {
        keep(marks[i].at, now);
      }
    } else if (i == 0) {
      // On already when the week began.
      keep(week_start, marks[i].at);
    }
  }
  return periods;
}

double uptime_hours_of_day(const std::vector<OnPeriod>& periods, const year_month_day& day,
                           const core::Clock& clock, sys_seconds now) {
  const sys_seconds day_start = at_local(day, 0, 0, 0, clock);
  const sys_seconds day_last = at_local(day, 23, 59, 59, clock);
  const bool is_today = clock.local_at(now).date() == day;
  const sys_seconds window_end = is_today ? now : day_last;
  seconds sum{0};
  for (const auto& period : periods) {
    const sys_seconds start = std::max(period.start, day_start);
    const sys_seconds end = std::min(period.end, window_end);
    if (start < end && start <= day_last) sum += end - start;
  }
  const double hours = std::min(static_cast<double>(sum.count()) / 3600.0, 24.0);
  return metrics::round_to(hours, 2);
}

std::expected<std::uint32_t, std::string> backfill_uptime_from_event_log() {
  const auto folder = snapshots_dir();
  if (!folder) return std::unexpected(folder.error());
  // The query runs before any file is touched: when it cannot, the week stays as it was.
  const auto events = query_event_log(power_events_script(ShortSleeps::Drop));
  if (!events) return std::unexpected(events.error());

  const core::Clock& clock = core::clock();
  const sys_seconds now = std::chrono::floor<seconds>(clock.now_utc());
  const year_month_day today = clock.local_at(now).date();
  const auto periods = on_periods_from_events(*events, clock, now);
  // Printing nothing is also what a query that failed inside PowerShell does, so only an answer
  // with events may take a day's record away.
  const bool log_answered = !events->empty();

  std::uint32_t written = 0;
  for (int back = 0; back <= 6; ++back) {
    const year_month_day day{sys_days{today} - days(back)};
    const std::string date = core::format_date(day);
    const auto file = snapshot_file(*folder, date);
    const Room room = room_for(file, date);
    if (room == Room::Taken) continue;
    const double hours = uptime_hours_of_day(periods, day, clock, now);
    if (!(hours > 0)) {
      // The log no longer shows the machine on that day: the full day written earlier goes.
      if (room == Room::Rewritable && log_answered) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
      }
      continue;
    }
    if (auto ok = write_snapshot_file(*folder, backfilled_day(date, hours)); !ok)
      return std::unexpected(ok.error());
    ++written;
  }
  return written;
}

}  // namespace tovra::device
