#pragma once
// When each kind of smart alert last fired, and the time-of-day rules (quiet hours, the daily
// summary's due minute) that the alert check and the summary loop share.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.hpp"

namespace tovra::record {

struct SmartAlertCooldowns {
  std::optional<std::int64_t> last_long_uptime;
  std::optional<std::int64_t> last_high_ram;
  std::optional<std::int64_t> last_high_cpu;
  std::optional<std::int64_t> last_high_gpu;
  bool operator==(const SmartAlertCooldowns&) const = default;
};

json::Ordered smart_alert_cooldowns_to_json(const SmartAlertCooldowns& c);
json::Result<SmartAlertCooldowns> smart_alert_cooldowns_from_json(
    const json::Value& v, json::Duplicates duplicates = json::Duplicates::Reject);
json::Result<SmartAlertCooldowns> deserialize_smart_alert_cooldowns(std::string_view text);

// Seconds after a fired alert during which its kind stays quiet: held while 0 <= now - last <=
// 21599. A time later than now does not hold.
inline constexpr std::int64_t kSmartAlertCooldownSeconds = 21600;
bool cooldown_holds(const std::optional<std::int64_t>& last_fired, std::int64_t now_unix);

// "HH:MM" in local time to minutes after midnight (0..1439), or nothing.
std::optional<unsigned> parse_hh_mm(std::string_view text);

// A quiet-hours window in minutes after midnight; it may run past midnight.
struct MinuteWindow {
  unsigned start = 0;
  unsigned end = 0;
  // The start minute belongs to the window, the end minute does not.
  bool contains(unsigned minute) const;
};

// The window exists only when enabled, both ends parse and they differ.
std::optional<MinuteWindow> quiet_window(bool enabled, std::string_view start,
                                         std::string_view end);

// The minute the daily summary is due: `time` or 09:15; inside quiet hours it moves to the
// window's end plus five minutes, at most 23:59.
unsigned daily_summary_due_minute(std::string_view time, const std::optional<MinuteWindow>& quiet);

}  // namespace tovra::record
