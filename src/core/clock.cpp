/*
 * Converts between instants, civil local times and their text forms, and supplies the clocks and
 * sleepers that the rest of the program reads time through. Civil times are computed by adding a
 * UTC offset to an instant and splitting the sum as if it were UTC. The Clock conversions take
 * that offset from the virtual utc_offset_at, so a clock that overrides it changes local_at and
 * utc_from_local together. The process-wide clock is a shared pointer behind a mutex, while each
 * fake guards its own state with its own mutex.
 */
#include "core/clock.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "core/local_time_zone.hpp"

namespace tovra::core {

std::chrono::year_month_day LocalDateTime::date() const {
  return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                     std::chrono::day{day}};
}

std::string LocalDateTime::date_text() const {
  return format_date(date());
}

std::string format_date(const std::chrono::year_month_day& date) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buf;
}

std::optional<std::chrono::year_month_day> parse_date(std::string_view text) {
  // The exact length is checked first, so the fixed indexes here and in the digit reader below
  // stay inside the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Digits are read by hand so that signs and spaces are refused: "+026-03-29" has the right
  // length and dashes but fails on its first character.
  auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (!y || !m || !d) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*y},
                                         std::chrono::month{static_cast<unsigned>(*m)},
                                         std::chrono::day{static_cast<unsigned>(*d)}};
  // Digits alone do not make a date: "2026-02-30" gets this far and is refused here.
  if (!date.ok()) return std::nullopt;
  return date;
}

namespace {

// Splits seconds that already include the zone offset; callers add it first, as nothing here knows
// about zones.
LocalDateTime civil_from_seconds(std::int64_t seconds) {
  const std::chrono::sys_seconds at{std::chrono::seconds(seconds)};
  // Rounding down, not toward zero, keeps the time of day non-negative before 1970: -1 falls on
  // day -1 with 86399 seconds left, which is 1969-12-31 23:59:59.
  const auto day = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{at - day};
  return LocalDateTime{static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()),
                       static_cast<unsigned>(hms.hours().count()),
                       static_cast<unsigned>(hms.minutes().count()),
                       static_cast<unsigned>(hms.seconds().count())};
}

}  // namespace

LocalDateTime local_from_unix(std::int64_t unix_seconds) {
  // When no offset can be determined, the time is read as UTC rather than failing.
  const auto offset = core::local_utc_offset(unix_seconds).value_or(std::chrono::seconds(0));
  return civil_from_seconds(unix_seconds + offset.count());
}

std::string rfc3339(std::chrono::system_clock::time_point at, std::chrono::seconds utc_offset) {
  using namespace std::chrono;
  // Rounding down keeps the fraction non-negative before 1970: half a second before the epoch
  // becomes second -1 plus 500000000 ns.
  const auto whole = floor<seconds>(at);
  const auto nanos = duration_cast<nanoseconds>(at - whole).count();
  const auto civil = civil_from_seconds((whole + utc_offset).time_since_epoch().count());
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02u:%02u:%02u", civil.year, civil.month,
                civil.day, civil.hour, civil.minute, civil.second);
  std::string text = buffer;
  // Nine padded digits lose trailing groups of three zeros, but never the last group: 500000000 ns
  // gives ".500", 123456000 ns gives ".123456" and 1 ns gives ".000000001".
  if (nanos != 0) {
    std::snprintf(buffer, sizeof buffer, "%09lld", static_cast<long long>(nanos));
    std::string fraction = buffer;
    while (fraction.size() > 3 && fraction.ends_with("000")) fraction.resize(fraction.size() - 3);
    text += "." + fraction;
  }
  // The sign is written apart from the magnitude, so an offset under an hour keeps it: -1800 gives
  // "-00:30", though its hour part is zero.
  const long long offset = utc_offset.count();
  const long long magnitude = offset < 0 ? -offset : offset;
  std::snprintf(buffer, sizeof buffer, "%c%02lld:%02lld", offset < 0 ? '-' : '+', magnitude / 3600,
                magnitude % 3600 / 60);
  return text + buffer;
}

// Walks the text with one cursor, `pos`, which the two helpers move forward only when they
// succeed. Any mismatch ends the parse with no result.
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text) {
  using namespace std::chrono;
  std::size_t pos = 0;
  auto digits = [&](std::size_t count) -> std::optional<int> {
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text[pos + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
  };
  auto expect = [&](std::string_view allowed) {
    if (pos >= text.size() || allowed.find(text[pos]) == std::string_view::npos) return false;
    ++pos;
    return true;
  };
  // A text shorter than ten characters yields a shorter piece, which parse_date refuses, so
  // setting the cursor to 10 afterwards cannot pass the end.
  const auto date = parse_date(text.substr(0, 10));
  if (!date) return std::nullopt;
  pos = 10;
  // A lower-case "t" or a space is accepted between date and time as well as "T".
  if (!expect("Tt ")) return std::nullopt;
  const auto hour = digits(2);
  if (!hour || !expect(":")) return std::nullopt;
  const auto minute = digits(2);
  if (!minute || !expect(":")) return std::nullopt;
  const auto second = digits(2);
  // A leap second (:60) is read as the last instant of its minute's 59th second.
  if (!second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  nanoseconds fraction{0};
  // The digits are scaled up to nanoseconds: ".5" reads 5 with a count of 1, then eight
  // multiplications by ten give 500000000. Digits after the ninth are consumed but dropped, which
  // also keeps the value from overflowing. A dot with no digit is refused.
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    long long nanos = 0;
    int count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (count < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++count;
      ++pos;
    }
    if (count == 0) return std::nullopt;
    for (int i = count; i < 9; ++i) nanos *= 10;
    fraction = nanoseconds(nanos);
  }
  seconds offset{0};
  // The branch is empty because matching "Z" already moves the cursor and the offset stays zero.
  if (expect("Zz")) {
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const bool negative = text[pos] == '-';
    ++pos;
    const auto oh = digits(2);
    if (!oh || !expect(":")) return std::nullopt;
    const auto om = digits(2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset = hours(*oh) + minutes(*om);
    // The sign applies to hours and minutes together: "-03:30" becomes -12600 seconds.
    if (negative) offset = -offset;
  } else {
    return std::nullopt;
  }
  // Anything left after the offset makes the whole text invalid.
  if (pos != text.size()) return std::nullopt;
  const int whole_second = *second == 60 ? 59 : *second;
  // Replaces whatever fraction was given, so 23:59:60.25 reads as 23:59:59.999999999 and stays
  // within its minute.
  if (*second == 60) fraction = seconds(1) - nanoseconds(1);
  // The written time is local, so the offset is subtracted to reach UTC: 09:30 at +02:00 is 07:30
  // UTC.
  const sys_seconds local =
      sys_days{*date} + hours(*hour) + minutes(*minute) + seconds(whole_second);
  return system_clock::time_point(
      duration_cast<system_clock::duration>((local - offset).time_since_epoch() + fraction));
}

std::chrono::seconds Clock::utc_offset_at(std::chrono::sys_seconds utc) const {
  return core::local_utc_offset(utc.time_since_epoch().count()).value_or(std::chrono::seconds(0));
}

LocalDateTime Clock::local_at(std::chrono::sys_seconds utc) const {
  return civil_from_seconds((utc + utc_offset_at(utc)).time_since_epoch().count());
}

// Tries the offsets from a day before and a day after, and keeps a candidate only if its offset is
// really in force at that instant. If clocks go from +2 h back to +1 h at 01:00 UTC, local 02:30
// matches both 00:30 and 01:30 UTC, and the earlier wins.
std::chrono::sys_seconds Clock::utc_from_local(const LocalDateTime& local) const {
  using namespace std::chrono;
  const sys_seconds as_if_utc =
      sys_days{local.date()} + hours(local.hour) + minutes(local.minute) + seconds(local.second);
  // The offsets in force a day either side cover every zone change there is around one moment.
  const seconds before = utc_offset_at(as_if_utc - days(1));
  const seconds after = utc_offset_at(as_if_utc + days(1));
  std::optional<sys_seconds> earliest;
  for (const seconds offset : {before, after}) {
    const sys_seconds candidate = as_if_utc - offset;
    if (utc_offset_at(candidate) != offset) continue;
    if (!earliest || candidate < *earliest) earliest = candidate;
  }
  // No candidate fits a skipped time. If clocks go from +1 h to +2 h at 01:00 UTC, local 02:30 is
  // read with +1 h and gives 01:30 UTC, which shows locally as 03:30.
  return earliest ? *earliest : as_if_utc - before;
}

std::int64_t Clock::unix_seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(now_utc().time_since_epoch()).count();
}

std::chrono::system_clock::time_point SystemClock::now_utc() const {
  return std::chrono::system_clock::now();
}

LocalDateTime SystemClock::local_now() const {
  return local_from_unix(unix_seconds());
}

std::chrono::steady_clock::time_point SystemClock::monotonic() const {
  return std::chrono::steady_clock::now();
}

namespace {

// Created on first use, so it is ready even when called during static initialisation. Hold
// clock_mutex while using the returned reference.
std::shared_ptr<const Clock>& installed_clock() {
  static std::shared_ptr<const Clock> installed = std::make_shared<SystemClock>();
  return installed;
}

std::mutex& clock_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// The lock covers reading the pointer, not the use of the result. The reference stays valid only
// as long as something still owns that clock.
const Clock& clock() {
  std::lock_guard lock(clock_mutex());
  return *installed_clock();
}

std::shared_ptr<const Clock> set_clock(std::shared_ptr<const Clock> replacement) {
  std::lock_guard lock(clock_mutex());
  // This copy is taken before the slot is overwritten, so the replaced clock lives on for as long
  // as the caller keeps the result.
  auto previous = installed_clock();
  installed_clock() = replacement ? std::move(replacement) : std::make_shared<SystemClock>();
  return previous;
}

FakeClock::FakeClock(std::int64_t unix_seconds, std::chrono::seconds utc_offset)
    : utc_(std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds))),
      steady_(std::chrono::steady_clock::time_point(std::chrono::hours(1000))),
      offset_(utc_offset) {}

std::chrono::system_clock::time_point FakeClock::now_utc() const {
  std::lock_guard lock(mutex_);
  return utc_;
}

LocalDateTime FakeClock::local_now() const {
  // No lock is taken here: now_utc and utc_offset_at each lock the same non-recursive mutex, so
  // holding it around them would deadlock.
  return local_at(std::chrono::floor<std::chrono::seconds>(now_utc()));
}

std::chrono::seconds FakeClock::utc_offset_at(std::chrono::sys_seconds utc) const {
  std::lock_guard lock(mutex_);
  std::chrono::seconds offset = offset_;
  // Relies on the sorted order: the last change at or before `utc` wins. With a base of 3600 and a
  // change to 7200 at instant 1000, 999 gives 3600 and 1000 gives 7200.
  for (const auto& [from, changed] : changes_) {
    if (utc.time_since_epoch().count() < from) break;
    offset = changed;
  }
  return offset;
}

void FakeClock::add_offset_change(std::int64_t from_unix, std::chrono::seconds offset) {
  std::lock_guard lock(mutex_);
  changes_.emplace_back(from_unix, offset);
  // Sorting stably keeps changes at the same instant in the order they were added, so the latest
  // addition takes effect.
  std::stable_sort(changes_.begin(), changes_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::chrono::steady_clock::time_point FakeClock::monotonic() const {
  std::lock_guard lock(mutex_);
  return steady_;
}

// Moves UTC time alone, in either direction; monotonic time stays put, as when a real system clock
// is adjusted.
void FakeClock::set_unix(std::int64_t unix_seconds) {
  std::lock_guard lock(mutex_);
  utc_ = std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds));
}

void FakeClock::set_utc_offset(std::chrono::seconds offset) {
  std::lock_guard lock(mutex_);
  // Replaces the base offset only; from the first added change onward, that change still decides.
  offset_ = offset;
}

void FakeClock::advance(std::chrono::nanoseconds by) {
  // Both times move under one lock, so no reader sees one advanced by a step without the other
  // being ready to follow.
  std::lock_guard lock(mutex_);
  utc_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
  steady_ += by;
}

void RealSleeper::sleep_for(std::chrono::nanoseconds duration) {
  std::this_thread::sleep_for(duration);
}

void FakeSleeper::sleep_for(std::chrono::nanoseconds duration) {
  // The clock is advanced before this object's mutex is taken, so the two mutexes are never held
  // together.
  clock_.advance(duration);
  std::lock_guard lock(mutex_);
  total_ += duration;
}

std::chrono::nanoseconds FakeSleeper::total_slept() const {
  std::lock_guard lock(mutex_);
  return total_;
}

}  // namespace tovra::core
