#pragma once
// Time as a seam: every module asks a Clock for the time and sleeps through a Sleeper, so tests
// drive both with fakes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovra::core {

// A civil date and time of day in the machine's local time zone.
struct LocalDateTime {
  int year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;

  std::chrono::year_month_day date() const;
  // "%Y-%m-%d"
  std::string date_text() const;
  // Minutes after local midnight, 0..1439.
  unsigned minute_of_day() const { return hour * 60 + minute; }
  bool operator==(const LocalDateTime&) const = default;
};

// The local date and time of a Unix time, through the C library's time-zone rules.
LocalDateTime local_from_unix(std::int64_t unix_seconds);

// "%Y-%m-%d" of a calendar date.
std::string format_date(const std::chrono::year_month_day& date);
// Parses exactly "YYYY-MM-DD" (four, two and two digits) into a valid calendar date.
std::optional<std::chrono::year_month_day> parse_date(std::string_view text);

// RFC 3339 text of the instant `at` as seen at `utc_offset` from UTC, such as
// "2026-03-29T09:30:00.500+02:00": a fraction of 3, 6 or 9 digits (the fewest that hold it) only
// when it is not zero, and the offset always as "+hh:mm" ("+00:00" for UTC, never "Z").
std::string rfc3339(std::chrono::system_clock::time_point at, std::chrono::seconds utc_offset);
// Reads an RFC 3339 date-time with its offset ("Z" or "+hh:mm"), such as
// "2026-03-29T09:30:00.5+02:00", into the instant it names; none for anything else.
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now_utc() const = 0;
  virtual LocalDateTime local_now() const = 0;
  virtual std::chrono::steady_clock::time_point monotonic() const = 0;
  // The local time zone's offset from UTC at the instant `utc` (the C library's zone rules unless
  // overridden).
  virtual std::chrono::seconds utc_offset_at(std::chrono::sys_seconds utc) const;

  std::int64_t unix_seconds() const;
  // The local date and time of the instant `utc` in this clock's zone.
  LocalDateTime local_at(std::chrono::sys_seconds utc) const;
  // The instant of a local date and time in this clock's zone. A time that occurs twice (clocks
  // turned back) gives the earlier instant; one skipped by clocks turned forward is read with the
  // offset in force before the change.
  std::chrono::sys_seconds utc_from_local(const LocalDateTime& local) const;
  std::string local_date() const { return local_now().date_text(); }
  unsigned local_minute_of_day() const { return local_now().minute_of_day(); }
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now_utc() const override;
  LocalDateTime local_now() const override;
  std::chrono::steady_clock::time_point monotonic() const override;
};

// The process-wide clock: the system clock unless a test installs another.
const Clock& clock();
// Installs `replacement` (nullptr restores the system clock); returns the previous one.
std::shared_ptr<const Clock> set_clock(std::shared_ptr<const Clock> replacement);

// A clock for tests: UTC time and monotonic time advance only when told; local time is UTC
// shifted by an offset that may change at given instants (daylight saving time).
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t unix_seconds = 0, std::chrono::seconds utc_offset = {});
  std::chrono::system_clock::time_point now_utc() const override;
  LocalDateTime local_now() const override;
  std::chrono::steady_clock::time_point monotonic() const override;

  void set_unix(std::int64_t unix_seconds);
  void set_utc_offset(std::chrono::seconds offset);
  // From the instant `from_unix` on, local time is UTC shifted by `offset`.
  void add_offset_change(std::int64_t from_unix, std::chrono::seconds offset);
  std::chrono::seconds utc_offset_at(std::chrono::sys_seconds utc) const override;
  void advance(std::chrono::nanoseconds by);

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point utc_;
  std::chrono::steady_clock::time_point steady_;
  std::chrono::seconds offset_;
  std::vector<std::pair<std::int64_t, std::chrono::seconds>> changes_;  // sorted by instant
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

class RealSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::nanoseconds duration) override;
};

// Sleeps by advancing a FakeClock at once, and counts the sleeps.
class FakeSleeper final : public Sleeper {
 public:
  explicit FakeSleeper(FakeClock& clock) : clock_(clock) {}
  void sleep_for(std::chrono::nanoseconds duration) override;
  std::chrono::nanoseconds total_slept() const;

 private:
  FakeClock& clock_;
  mutable std::mutex mutex_;
  std::chrono::nanoseconds total_{};
};

}  // namespace tovra::core
