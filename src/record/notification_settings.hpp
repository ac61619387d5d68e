#pragma once
// When the agent shows its daily summary, which smart alerts it may raise and when it keeps quiet.
// Stored inside the agent record; the reader also accepts the six flat boolean keys of older files.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace tovra::record {

struct DailySummarySettings {
  bool enabled = true;
  std::string time = "09:15";  // local "HH:MM", kept as received
  bool operator==(const DailySummarySettings&) const = default;
};

struct SmartAlertsSettings {
  bool enabled = true;
  bool long_uptime = true;
  bool high_ram = true;
  bool high_cpu = true;
  bool high_gpu = true;
  bool bypass_quiet_hours = true;
  bool operator==(const SmartAlertsSettings&) const = default;
};

struct QuietHoursSettings {
  bool enabled = true;
  std::string start = "20:00";  // local "HH:MM", kept as received
  std::string end = "09:00";
  bool operator==(const QuietHoursSettings&) const = default;
};

struct NotificationSettings {
  DailySummarySettings daily_summary;
  SmartAlertsSettings smart_alerts;
  QuietHoursSettings quiet_hours;
  bool operator==(const NotificationSettings&) const = default;
};

NotificationSettings notification_settings_default();
QuietHoursSettings quiet_hours_default();

// Always the nested form; the flat keys are never written.
json::Ordered notification_settings_to_json(const NotificationSettings& settings);

// An object or an array of the nine input members (six flat booleans, then the three sections).
json::Result<NotificationSettings> notification_settings_from_json(
    const json::Value& v, json::Duplicates duplicates = json::Duplicates::Reject);
// From the state file's text: a key given twice in one object is an error.
json::Result<NotificationSettings> deserialize_notification_settings(std::string_view text);
// From an already parsed value (a command argument): the later of two equal keys counts.
json::Result<NotificationSettings> notification_settings_from_value(const json::Value& v);
// An update of `stored` by a command argument: each member the argument gives (in a section, or
// by a flat key where its section is absent) replaces the stored one; every other member keeps
// its stored value, so a page that sends part of the settings loses none of the rest.
json::Result<NotificationSettings> notification_settings_updated(
    const json::Value& v, const NotificationSettings& stored);
// The first of the daily-summary time and the quiet-hours bounds that is no "HH:MM" time of day,
// as: <member> "<text>" is not a time of day (HH:MM); none when all three are.
std::optional<std::string> first_impossible_time(const NotificationSettings& settings);

}  // namespace tovra::record
