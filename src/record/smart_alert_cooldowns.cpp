/*
 * Stores when each alert kind last fired and answers the time-of-day questions around alerts and
 * the daily summary. The JSON functions walk two parallel tables of keys and members. The clock
 * rules build on each other: parse_hh_mm turns text into minutes, quiet_window makes a window from
 * two such times, and daily_summary_due_minute moves a due time out of that window. Nothing here
 * reads the clock; callers pass the current time in.
 */
#include "record/smart_alert_cooldowns.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/saturating.hpp"
#include "core/text.hpp"

namespace tovra::record {
namespace {

// Entry i here names the member at entry i of kMembers. A new alert kind needs an entry at the
// same place in both, or times end up under the wrong key.
constexpr std::array<std::string_view, 4> kKeys = {"last_long_uptime", "last_high_ram",
                                                   "last_high_cpu", "last_high_gpu"};

std::optional<std::int64_t> SmartAlertCooldowns::*const kMembers[] = {
    &SmartAlertCooldowns::last_long_uptime, &SmartAlertCooldowns::last_high_ram,
    &SmartAlertCooldowns::last_high_cpu, &SmartAlertCooldowns::last_high_gpu};

// An unsigned decimal that fits 32 bits: optional single "+", then one or more ASCII digits.
std::optional<std::uint32_t> parse_u32_piece(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checking after every digit keeps `value` within 32 bits before the next multiplication, so
    // the 64-bit sum cannot overflow however long the text is. Leading zeros are accepted.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

json::Ordered smart_alert_cooldowns_to_json(const SmartAlertCooldowns& c) {
  json::Ordered out = json::Ordered::object();
  for (std::size_t i = 0; i < kKeys.size(); ++i)
    out[std::string(kKeys[i])] = json::optional_integer(c.*kMembers[i]);
  return out;
}

json::Result<SmartAlertCooldowns> smart_alert_cooldowns_from_json(const json::Value& v,
                                                                  json::Duplicates duplicates) {
  const json::RecordShape shape{"struct SmartAlertCooldowns", kKeys, 0, duplicates};
  auto fields = json::read_record(v, shape);
  if (!fields) return std::unexpected(fields.error());
  SmartAlertCooldowns out;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const json::Value* value = fields->present(i);
    // A field that is not present leaves its member empty, which cooldown_holds treats as never
    // fired.
    if (value == nullptr) continue;
    auto time = json::read_i64(*value);
    if (!time) return std::unexpected(time.error());
    out.*kMembers[i] = *time;
  }
  return out;
}

json::Result<SmartAlertCooldowns> deserialize_smart_alert_cooldowns(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return std::unexpected(v.error());
  return smart_alert_cooldowns_from_json(*v);
}

bool cooldown_holds(const std::optional<std::int64_t>& last_fired, std::int64_t now_unix) {
  // A time ahead of the clock was left by a clock set back: holding it would mute the kind until
  // the clock catches up.
  if (!last_fired || *last_fired > now_unix) return false;
  // A very negative stored time would overflow a plain subtraction; saturated, the gap is just
  // huge and the cooldown is over.
  return core::saturating_sub(now_unix, *last_fired) < kSmartAlertCooldownSeconds;
}

std::optional<unsigned> parse_hh_mm(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  while (true) {
    const auto colon = text.find(':', from);
    // Every piece is collected, so "9:15:00" gives three and "915" gives one, and both are refused
    // below.
    pieces.push_back(text.substr(from, colon == std::string_view::npos ? colon : colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  if (pieces.size() != 2) return std::nullopt;
  const auto hour = parse_u32_piece(text::trim_unicode_whitespace(pieces[0]));
  const auto minute = parse_u32_piece(text::trim_unicode_whitespace(pieces[1]));
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  // "09:15" gives 9 * 60 + 15 = 555.
  return *hour * 60 + *minute;
}

bool MinuteWindow::contains(unsigned minute) const {
  if (start < end) return start <= minute && minute < end;
  // The window wraps past midnight: with 20:00 to 09:00 (1200 to 540), minutes 1230 and 300 are
  // inside and 540 is not. Equal ends would match every minute, which is why quiet_window refuses
  // them.
  return minute >= start || minute < end;
}

std::optional<MinuteWindow> quiet_window(bool enabled, std::string_view start,
                                         std::string_view end) {
  if (!enabled) return std::nullopt;
  const auto s = parse_hh_mm(start), e = parse_hh_mm(end);
  if (!s || !e || *s == *e) return std::nullopt;
  return MinuteWindow{*s, *e};
}

unsigned daily_summary_due_minute(std::string_view time, const std::optional<MinuteWindow>& quiet) {
  // 555 is 09:15, used when the text is no valid time.
  const unsigned due = parse_hh_mm(time).value_or(555);
  // A summary at 08:00 in quiet hours ending at 09:00 moves to 545, which is 09:05. The cap keeps
  // the result within the day: an end of 23:58 would give 1443 and becomes 1439.
  if (quiet && quiet->contains(due)) return std::min(quiet->end + 5, 1439u);
  return due;
}

}  // namespace tovra::record
