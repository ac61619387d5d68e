#include "device/daily_snapshot.hpp"

#include <array>
#include <system_error>

#include "platform/file_replace.hpp"
#include "platform/known_folders.hpp"
#include "platform/own_folders.hpp"

namespace tovra::device {
namespace {

constexpr std::array<std::string_view, 6> kAppKeys = {"name",        "product_name",   "memory_mb",
                                                      "cpu_seconds", "co2_mg_per_day", "instances"};
constexpr std::array<std::string_view, 8> kDayKeys = {
    "date",     "uptime_hours",   "total_memory_gb", "used_memory_gb",
    "top_apps", "top_background", "total_co2_grams", "snapshot_time"};

constexpr json::RecordShape kAppShape{"struct AppSnapshot", kAppKeys, kAppKeys.size()};
constexpr json::RecordShape kDayShape{"struct DailySnapshot", kDayKeys, kDayKeys.size()};

json::Ordered apps_to_json(const std::vector<AppSnapshot>& apps) {
  json::Ordered list = json::Ordered::array();
  for (const auto& app : apps) list.push_back(app_snapshot_to_json(app));
  return list;
}

json::Result<std::vector<AppSnapshot>> read_apps(const json::Value& value) {
  if (value.kind() != json::Value::Kind::Array)
    return std::unexpected(json::invalid_type(value, "a sequence"));
  std::vector<AppSnapshot> apps;
  apps.reserve(value.items().size());
  for (const auto& item : value.items()) {
    auto app = app_snapshot_from_json(item);
    if (!app) return std::unexpected(app.error());
    apps.push_back(std::move(*app));
  }
  return apps;
}

// Every field must be there; a missing one names itself.
json::Result<json::Fields> read_all_fields(const json::Value& value,
                                           const json::RecordShape& shape) {
  auto fields = json::read_record(value, shape);
  if (!fields) return std::unexpected(fields.error());
  for (std::size_t i = 0; i < shape.keys.size(); ++i)
    if ((*fields)[i] == nullptr) return std::unexpected(json::missing_field(shape.keys[i]));
  return fields;
}

}  // namespace

std::expected<std::filesystem::path, std::string> snapshots_dir() {
  const auto roaming = platform::roaming_app_data_folder();
  if (!roaming) return std::unexpected(std::string("Could not find user data directory"));
  const auto folder = *roaming / platform::kOwnDataFolderName / "daily_snapshots";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("Failed to create snapshots directory: " + error.message());
  return folder;
}

json::Ordered app_snapshot_to_json(const AppSnapshot& app) {
  json::Ordered out = json::Ordered::object();
  out["name"] = app.name;
  out["product_name"] = app.product_name;
  out["memory_mb"] = json::number(app.memory_mb);
  out["cpu_seconds"] = json::number(app.cpu_seconds);
  out["co2_mg_per_day"] = json::number(app.co2_mg_per_day);
  out["instances"] = app.instances;
  return out;
}

json::Ordered daily_snapshot_to_json(const DailySnapshot& snapshot) {
  json::Ordered out = json::Ordered::object();
  out["date"] = snapshot.date;
  out["uptime_hours"] = json::number(snapshot.uptime_hours);
  out["total_memory_gb"] = json::number(snapshot.total_memory_gb);
  out["used_memory_gb"] = json::number(snapshot.used_memory_gb);
  out["top_apps"] = apps_to_json(snapshot.top_apps);
  out["top_background"] = apps_to_json(snapshot.top_background);
  out["total_co2_grams"] = json::number(snapshot.total_co2_grams);
  out["snapshot_time"] = snapshot.snapshot_time;
  return out;
}

std::string daily_snapshot_pretty(const DailySnapshot& snapshot) {
  return json::dump_pretty(daily_snapshot_to_json(snapshot));
}

json::Result<AppSnapshot> app_snapshot_from_json(const json::Value& value) {
  auto fields = read_all_fields(value, kAppShape);
  if (!fields) return std::unexpected(fields.error());
  AppSnapshot app;
  json::FieldReads reads(*fields);
  reads.read(0, app.name, json::read_string)
      .read(1, app.product_name, json::read_string)
      .read(2, app.memory_mb, json::read_f64)
      .read(3, app.cpu_seconds, json::read_f64)
      .read(4, app.co2_mg_per_day, json::read_f64)
      .read(5, app.instances, json::read_u32);
  if (!reads.ok()) return std::unexpected(reads.error());
  return app;
}

json::Result<DailySnapshot> daily_snapshot_from_json(const json::Value& value) {
  auto fields = read_all_fields(value, kDayShape);
  if (!fields) return std::unexpected(fields.error());
  DailySnapshot day;
  json::FieldReads reads(*fields);
  reads.read(0, day.date, json::read_string)
      .read(1, day.uptime_hours, json::read_f64)
      .read(2, day.total_memory_gb, json::read_f64)
      .read(3, day.used_memory_gb, json::read_f64)
      .read(4, day.top_apps, read_apps)
      .read(5, day.top_background, read_apps)
      .read(6, day.total_co2_grams, json::read_f64)
      .read(7, day.snapshot_time, json::read_string);
  if (!reads.ok()) return std::unexpected(reads.error());
  return day;
}

json::Result<DailySnapshot> daily_snapshot_from_text(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return daily_snapshot_from_json(*value);
}

std::filesystem::path snapshot_file(const std::filesystem::path& folder, std::string_view date) {
  return folder / (std::string(date) + ".json");
}

std::expected<void, std::string> write_snapshot_file(const std::filesystem::path& folder,
                                                     const DailySnapshot& snapshot) {
  const auto written = platform::replace_file_contents(snapshot_file(folder, snapshot.date),
                                                       daily_snapshot_pretty(snapshot));
  if (!written) return std::unexpected("Failed to write snapshot: " + written.error());
  return {};
}

}  // namespace tovra::device
