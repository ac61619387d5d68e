/*
 * Reads, writes, updates and checks the notification settings. Input passes through read_raw into
 * a Raw that records which keys were given, and then either from_raw fills the gaps with defaults
 * or over fills them from the stored settings. The base handed to read_raw must match that second
 * step, because it supplies the members missing inside a section that is present. Times travel as
 * plain text through all of this; first_impossible_time is the separate check that they can be
 * parsed.
 */
#include "record/notification_settings.hpp"

#include <array>
#include <optional>
#include <utility>

#include "record/smart_alert_cooldowns.hpp"

namespace tovra::record {
namespace {

// The input form: the flat keys older files carry beside (or instead of) the sections.
struct Raw {
  // Each member is optional so that a key left out can be told from one set to false. from_raw and
  // over give an absent key different meanings, and a plain bool would lose that difference.
  std::optional<bool> daily_summary_enabled;
  std::optional<bool> smart_alerts_enabled;
  std::optional<bool> smart_alert_long_uptime;
  std::optional<bool> smart_alert_high_ram;
  std::optional<bool> smart_alert_high_cpu;
  std::optional<bool> smart_alert_high_gpu;
  std::optional<DailySummarySettings> daily_summary;
  std::optional<SmartAlertsSettings> smart_alerts;
  std::optional<QuietHoursSettings> quiet_hours;
};

using json::field;
constexpr auto kNullIsAbsent = json::Presence::NullIsAbsent;

const auto kDailySummaryFields = std::array{
    field("enabled", &DailySummarySettings::enabled, json::read_bool),
    field("time", &DailySummarySettings::time, json::read_string),
};
const auto kSmartAlertsFields = std::array{
    field("enabled", &SmartAlertsSettings::enabled, json::read_bool),
    field("long_uptime", &SmartAlertsSettings::long_uptime, json::read_bool),
    field("high_ram", &SmartAlertsSettings::high_ram, json::read_bool),
    field("high_cpu", &SmartAlertsSettings::high_cpu, json::read_bool),
    field("high_gpu", &SmartAlertsSettings::high_gpu, json::read_bool),
    field("bypass_quiet_hours", &SmartAlertsSettings::bypass_quiet_hours, json::read_bool),
};
const auto kQuietHoursFields = std::array{
    field("enabled", &QuietHoursSettings::enabled, json::read_bool),
    field("start", &QuietHoursSettings::start, json::read_string),
    field("end", &QuietHoursSettings::end, json::read_string),
};

// Section members take only their own JSON type; a missing member keeps its value in `base`
// (the defaults, or the stored settings an update changes). null counts as absent for the flat
// keys and for whole sections alike.
json::Result<Raw> read_raw(const json::Value& v, json::Duplicates d,
                           const NotificationSettings& base) {
  // Makes the reader for one section, starting from that section's value in `base`. With stored
  // quiet hours 22:00 to 07:00, an update giving only "start": "21:00" yields 21:00 to 07:00; read
  // against the defaults, the same input yields 21:00 to 09:00. The lambdas hold `base` and the
  // field tables by reference, so they must not outlive this call.
  const auto section = [&base](std::string_view name, const auto& fields, auto member) {
    return [&base, name, &fields, member](const json::Value& value, json::Duplicates dups) {
      return json::read_fields(value, name, fields, 0, dups, base.*member);
    };
  };
  // The order of these entries matters for input given as an array, which lists the six flat
  // booleans first and then the three sections. Moving an entry would change which member an array
  // element sets.
  const auto rules = std::array{
      field("daily_summary_enabled", &Raw::daily_summary_enabled, json::read_bool, kNullIsAbsent),
      field("smart_alerts_enabled", &Raw::smart_alerts_enabled, json::read_bool, kNullIsAbsent),
      field("smart_alert_long_uptime", &Raw::smart_alert_long_uptime, json::read_bool,
            kNullIsAbsent),
      field("smart_alert_high_ram", &Raw::smart_alert_high_ram, json::read_bool, kNullIsAbsent),
      field("smart_alert_high_cpu", &Raw::smart_alert_high_cpu, json::read_bool, kNullIsAbsent),
      field("smart_alert_high_gpu", &Raw::smart_alert_high_gpu, json::read_bool, kNullIsAbsent),
      field("daily_summary", &Raw::daily_summary,
            section("struct DailySummarySettings", kDailySummaryFields,
                    &NotificationSettings::daily_summary),
            kNullIsAbsent),
      field("smart_alerts", &Raw::smart_alerts,
            section("struct SmartAlertsSettings", kSmartAlertsFields,
                    &NotificationSettings::smart_alerts),
            kNullIsAbsent),
      field("quiet_hours", &Raw::quiet_hours,
            section("struct QuietHoursSettings", kQuietHoursFields,
                    &NotificationSettings::quiet_hours),
            kNullIsAbsent),
  };
  return json::read_fields(v, "struct Raw", rules, 0, d);
}

// A present section wins over the flat keys; they only fill a missing one. high_gpu was added
// after the flat keys, so settings written in that form did not have it switched on.
NotificationSettings from_raw(const Raw& raw) {
  NotificationSettings out;
  // There is no flat key for the time, so a summary built from the flat form gets the struct's
  // 09:15.
  out.daily_summary = raw.daily_summary.value_or(
      DailySummarySettings{.enabled = raw.daily_summary_enabled.value_or(true)});
  // This fallback is taken whenever the section is absent, even if no flat key is given. So {}
  // reads with high_gpu false, while {"smart_alerts": {}} gets true from the defaults that
  // read_raw starts from.
  out.smart_alerts = raw.smart_alerts.value_or(SmartAlertsSettings{
      .enabled = raw.smart_alerts_enabled.value_or(true),
      .long_uptime = raw.smart_alert_long_uptime.value_or(true),
      .high_ram = raw.smart_alert_high_ram.value_or(true),
      .high_cpu = raw.smart_alert_high_cpu.value_or(true),
      .high_gpu = raw.smart_alert_high_gpu.value_or(false),
      .bypass_quiet_hours = true,
  });
  out.quiet_hours = raw.quiet_hours.value_or(quiet_hours_default());
  return out;
}

// An update: what the input gives, sections or flat keys, over the stored settings.
NotificationSettings over(const Raw& raw, NotificationSettings stored) {
  // A section can be assigned whole because read_raw already started it from the stored one, so
  // members the input left out still hold their stored values. A flat key beside a section is
  // ignored.
  if (raw.daily_summary) {
    stored.daily_summary = *raw.daily_summary;
  } else if (raw.daily_summary_enabled) {
    // Changes the switch alone; the stored time stays.
    stored.daily_summary.enabled = *raw.daily_summary_enabled;
  }
  if (raw.smart_alerts) {
    stored.smart_alerts = *raw.smart_alerts;
  } else {
    // Each absent flat key falls back to the stored value, high_gpu included, unlike in from_raw
    // where it becomes false. bypass_quiet_hours has no flat key, so it changes only through the
    // section.
    auto& alerts = stored.smart_alerts;
    alerts.enabled = raw.smart_alerts_enabled.value_or(alerts.enabled);
    alerts.long_uptime = raw.smart_alert_long_uptime.value_or(alerts.long_uptime);
    alerts.high_ram = raw.smart_alert_high_ram.value_or(alerts.high_ram);
    alerts.high_cpu = raw.smart_alert_high_cpu.value_or(alerts.high_cpu);
    alerts.high_gpu = raw.smart_alert_high_gpu.value_or(alerts.high_gpu);
  }
  if (raw.quiet_hours) stored.quiet_hours = *raw.quiet_hours;
  return stored;
}

}  // namespace

// All alert kinds are on here, high_gpu too, so this is not the same as reading an empty object.
NotificationSettings notification_settings_default() {
  return {DailySummarySettings{}, SmartAlertsSettings{}, quiet_hours_default()};
}

// Also the fallback in from_raw when the input has no quiet_hours section. The window runs past
// midnight, from 20:00 to 09:00 the next morning.
QuietHoursSettings quiet_hours_default() {
  return {true, "20:00", "09:00"};
}

// Writes every member of all three sections, switched off or not, so reading the result back never
// needs the flat-key fallbacks. The time strings go out as they are held, without being parsed or
// normalised.
json::Ordered notification_settings_to_json(const NotificationSettings& settings) {
  const auto& ds = settings.daily_summary;
  const auto& sa = settings.smart_alerts;
  const auto& qh = settings.quiet_hours;
  json::Ordered daily = json::Ordered::object();
  daily["enabled"] = ds.enabled;
  daily["time"] = ds.time;
  json::Ordered alerts = json::Ordered::object();
  alerts["enabled"] = sa.enabled;
  alerts["long_uptime"] = sa.long_uptime;
  alerts["high_ram"] = sa.high_ram;
  alerts["high_cpu"] = sa.high_cpu;
  alerts["high_gpu"] = sa.high_gpu;
  alerts["bypass_quiet_hours"] = sa.bypass_quiet_hours;
  json::Ordered quiet = json::Ordered::object();
  quiet["enabled"] = qh.enabled;
  quiet["start"] = qh.start;
  quiet["end"] = qh.end;
  json::Ordered out = json::Ordered::object();
  out["daily_summary"] = std::move(daily);
  out["smart_alerts"] = std::move(alerts);
  out["quiet_hours"] = std::move(quiet);
  return out;
}

json::Result<NotificationSettings> notification_settings_from_json(const json::Value& v,
                                                                   json::Duplicates duplicates) {
  // The defaults serve as base here to match from_raw, so a half-filled section is completed the
  // same way as a missing one, apart from high_gpu.
  auto raw = read_raw(v, duplicates, notification_settings_default());
  if (!raw) return std::unexpected(raw.error());
  return from_raw(*raw);
}

json::Result<NotificationSettings> notification_settings_updated(
    const json::Value& v, const NotificationSettings& stored) {
  // `stored` is used twice: here for members missing inside a section, and in over for sections
  // and flat keys that are missing altogether. Passing the defaults here would reset the unsent
  // members of each section that was sent.
  auto raw = read_raw(v, json::Duplicates::LaterWins, stored);
  if (!raw) return std::unexpected(raw.error());
  return over(*raw, stored);
}

std::optional<std::string> first_impossible_time(const NotificationSettings& settings) {
  // The order decides which bad time is reported when several are. The pointers refer into
  // `settings`, so no text is copied until a message is built.
  const std::pair<const char*, const std::string*> times[] = {
      {"daily_summary.time", &settings.daily_summary.time},
      {"quiet_hours.start", &settings.quiet_hours.start},
      {"quiet_hours.end", &settings.quiet_hours.end},
  };
  for (const auto& [name, time] : times) {
    // The rule is parse_hh_mm's, so "9:5" passes and "24:00" does not. The times are checked even
    // when their section is switched off.
    if (!parse_hh_mm(*time))
      return std::string(name) + " \"" + *time + "\" is not a time of day (HH:MM)";
  }
  return std::nullopt;
}

json::Result<NotificationSettings> deserialize_notification_settings(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return std::unexpected(v.error());
  return notification_settings_from_json(*v, json::Duplicates::Reject);
}

json::Result<NotificationSettings> notification_settings_from_value(const json::Value& v) {
  return notification_settings_from_json(v, json::Duplicates::LaterWins);
}

}  // namespace tovra::record
