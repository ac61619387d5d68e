#include "core/clock.hpp"

#include <atomic>
#include <ctime>
#include <thread>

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
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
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
  if (!date.ok()) return std::nullopt;
  return date;
}

LocalDateTime local_from_unix(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) ::gmtime_r(&t, &tm);
  return LocalDateTime{tm.tm_year + 1900,
                       static_cast<unsigned>(tm.tm_mon + 1),
                       static_cast<unsigned>(tm.tm_mday),
                       static_cast<unsigned>(tm.tm_hour),
                       static_cast<unsigned>(tm.tm_min),
                       static_cast<unsigned>(tm.tm_sec)};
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

std::shared_ptr<const Clock>& installed_clock() {
  static std::shared_ptr<const Clock> installed = std::make_shared<SystemClock>();
  return installed;
}

std::mutex& clock_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

const Clock& clock() {
  std::lock_guard lock(clock_mutex());
  return *installed_clock();
}

std::shared_ptr<const Clock> set_clock(std::shared_ptr<const Clock> replacement) {
  std::lock_guard lock(clock_mutex());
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
  std::lock_guard lock(mutex_);
  const auto local = std::chrono::floor<std::chrono::seconds>(utc_) + offset_;
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{local - day};
  return LocalDateTime{static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()),
                       static_cast<unsigned>(hms.hours().count()),
                       static_cast<unsigned>(hms.minutes().count()),
                       static_cast<unsigned>(hms.seconds().count())};
}

std::chrono::steady_clock::time_point FakeClock::monotonic() const {
  std::lock_guard lock(mutex_);
  return steady_;
}

void FakeClock::set_unix(std::int64_t unix_seconds) {
  std::lock_guard lock(mutex_);
  utc_ = std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds));
}

void FakeClock::set_utc_offset(std::chrono::seconds offset) {
  std::lock_guard lock(mutex_);
  offset_ = offset;
}

void FakeClock::advance(std::chrono::nanoseconds by) {
  std::lock_guard lock(mutex_);
  utc_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
  steady_ += by;
}

void RealSleeper::sleep_for(std::chrono::nanoseconds duration) {
  std::this_thread::sleep_for(duration);
}

void FakeSleeper::sleep_for(std::chrono::nanoseconds duration) {
  clock_.advance(duration);
  std::lock_guard lock(mutex_);
  total_ += duration;
}

std::chrono::nanoseconds FakeSleeper::total_slept() const {
  std::lock_guard lock(mutex_);
  return total_;
}

}  // namespace tovra::core
