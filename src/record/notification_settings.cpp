#include "record/notification_settings.hpp"

#include <array>
#include <optional>
#include <utility>

#include "record/smart_alert_cooldowns.hpp"

namespace tovra::record {
namespace {

constexpr std::array<std::string_view, 2> kDailySummaryKeys = {"enabled", "time"};
constexpr std::array<std::string_view, 6> kSmartAlertsKeys = {
    "enabled", "long_uptime", "high_ram", "high_cpu", "high_gpu", "bypass_quiet_hours"};
constexpr std::array<std::string_view, 3> kQuietHoursKeys = {"enabled", "start", "end"};
constexpr std::array<std::string_view, 9> kRawKeys = {
    "daily_summary_enabled", "smart_alerts_enabled", "smart_alert_long_uptime",
    "smart_alert_high_ram",  "smart_alert_high_cpu", "smart_alert_high_gpu",
    "daily_summary",         "smart_alerts",         "quiet_hours"};

// The input form: the flat keys older files carry beside (or instead of) the sections.
struct Raw {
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

// Section members take only their own JSON type; a missing member keeps its value in `base`
// (the defaults, or the stored settings an update changes).
json::Result<DailySummarySettings> read_daily_summary(const json::Value& v, json::Duplicates d,
                                                      const NotificationSettings& base) {
  auto fields = json::read_record(v, {"struct DailySummarySettings", kDailySummaryKeys, 0, d});
  if (!fields) return std::unexpected(fields.error());
  DailySummarySettings out = base.daily_summary;
  json::FieldReads reads(*fields);
  reads.read(0, out.enabled, json::read_bool).read(1, out.time, json::read_string);
  if (!reads.ok()) return std::unexpected(reads.error());
  return out;
}

json::Result<SmartAlertsSettings> read_smart_alerts(const json::Value& v, json::Duplicates d,
                                                    const NotificationSettings& base) {
  auto fields = json::read_record(v, {"struct SmartAlertsSettings", kSmartAlertsKeys, 0, d});
  if (!fields) return std::unexpected(fields.error());
  SmartAlertsSettings out = base.smart_alerts;
  json::FieldReads reads(*fields);
  reads.read(0, out.enabled, json::read_bool)
      .read(1, out.long_uptime, json::read_bool)
      .read(2, out.high_ram, json::read_bool)
      .read(3, out.high_cpu, json::read_bool)
      .read(4, out.high_gpu, json::read_bool)
      .read(5, out.bypass_quiet_hours, json::read_bool);
  if (!reads.ok()) return std::unexpected(reads.error());
  return out;
}

json::Result<QuietHoursSettings> read_quiet_hours(const json::Value& v, json::Duplicates d,
                                                  const NotificationSettings& base) {
  auto fields = json::read_record(v, {"struct QuietHoursSettings", kQuietHoursKeys, 0, d});
  if (!fields) return std::unexpected(fields.error());
  QuietHoursSettings out = base.quiet_hours;
  json::FieldReads reads(*fields);
  reads.read(0, out.enabled, json::read_bool)
      .read(1, out.start, json::read_string)
      .read(2, out.end, json::read_string);
  if (!reads.ok()) return std::unexpected(reads.error());
  return out;
}

json::Result<Raw> read_raw(const json::Value& v, json::Duplicates d,
                           const NotificationSettings& base) {
  auto fields = json::read_record(v, {"struct Raw", kRawKeys, 0, d});
  if (!fields) return std::unexpected(fields.error());
  Raw raw;
  const auto with = [d, &base](auto reader) {
    return [d, &base, reader](const json::Value& section) { return reader(section, d, base); };
  };
  // null counts as absent for the flat keys and for whole sections alike.
  json::FieldReads reads(*fields);
  reads.read(0, raw.daily_summary_enabled, json::read_bool, true)
      .read(1, raw.smart_alerts_enabled, json::read_bool, true)
      .read(2, raw.smart_alert_long_uptime, json::read_bool, true)
      .read(3, raw.smart_alert_high_ram, json::read_bool, true)
      .read(4, raw.smart_alert_high_cpu, json::read_bool, true)
      .read(5, raw.smart_alert_high_gpu, json::read_bool, true)
      .read(6, raw.daily_summary, with(read_daily_summary), true)
      .read(7, raw.smart_alerts, with(read_smart_alerts), true)
      .read(8, raw.quiet_hours, with(read_quiet_hours), true);
  if (!reads.ok()) return std::unexpected(reads.error());
  return raw;
}

// A present section wins over the flat keys; they only fill a missing one. high_gpu was added
// after the flat keys, so settings written in that form did not have it switched on.
NotificationSettings from_raw(const Raw& raw) {
  NotificationSettings out;
  out.daily_summary = raw.daily_summary.value_or(
      DailySummarySettings{.enabled = raw.daily_summary_enabled.value_or(true)});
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
  if (raw.daily_summary) {
    stored.daily_summary = *raw.daily_summary;
  } else if (raw.daily_summary_enabled) {
    stored.daily_summary.enabled = *raw.daily_summary_enabled;
  }
  if (raw.smart_alerts) {
    stored.smart_alerts = *raw.smart_alerts;
  } else {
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

NotificationSettings notification_settings_default() {
  return {DailySummarySettings{}, SmartAlertsSettings{}, quiet_hours_default()};
}

QuietHoursSettings quiet_hours_default() {
  return {true, "20:00", "09:00"};
}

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
  auto raw = read_raw(v, duplicates, notification_settings_default());
  if (!raw) return std::unexpected(raw.error());
  return from_raw(*raw);
}

json::Result<NotificationSettings> notification_settings_updated(
    const json::Value& v, const NotificationSettings& stored) {
  auto raw = read_raw(v, json::Duplicates::LaterWins, stored);
  if (!raw) return std::unexpected(raw.error());
  return over(*raw, stored);
}

std::optional<std::string> first_impossible_time(const NotificationSettings& settings) {
  const std::pair<const char*, const std::string*> times[] = {
      {"daily_summary.time", &settings.daily_summary.time},
      {"quiet_hours.start", &settings.quiet_hours.start},
      {"quiet_hours.end", &settings.quiet_hours.end},
  };
  for (const auto& [name, time] : times) {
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
