#pragma once
// One machine record per local day, kept as "<date>.json" in the snapshot folder: its two records,
// the folder, the file forms and the strict reader.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace tovra::device {

// One group of processes sharing a process name.
struct AppSnapshot {
  std::string name;
  std::string product_name;
  double memory_mb = 0;       // working set of the group, MB of 1,048,576 bytes
  double cpu_seconds = 0;     // processor time of the group's processes
  double co2_mg_per_day = 0;  // 18 mg per MB
  std::uint32_t instances = 0;
  bool operator==(const AppSnapshot&) const = default;
};

// One day's record; `date` is the file's name without ".json".
struct DailySnapshot {
  std::string date;  // "%Y-%m-%d"
  double uptime_hours = 0;
  double total_memory_gb = 0;
  double used_memory_gb = 0;
  std::vector<AppSnapshot> top_apps;
  std::vector<AppSnapshot> top_background;
  double total_co2_grams = 0;
  std::string snapshot_time;  // RFC 3339 with the local offset
  bool operator==(const DailySnapshot&) const = default;
};

// The snapshot folder ("tovra_data/daily_snapshots" under the roaming data folder), created with
// its parents on every call. Errors: "Could not find user data directory", or "Failed to create
// snapshots directory: " and the system's text.
std::expected<std::filesystem::path, std::string> snapshots_dir();

json::Ordered app_snapshot_to_json(const AppSnapshot& app);
json::Ordered daily_snapshot_to_json(const DailySnapshot& snapshot);
// The file form: two blanks per level, no line break after the final "}".
std::string daily_snapshot_pretty(const DailySnapshot& snapshot);

// Strict readers: every field exactly once (object, keys in any order, unknown keys skipped) or
// an array of exactly all fields in order; `instances` only a plain integer.
json::Result<AppSnapshot> app_snapshot_from_json(const json::Value& value);
json::Result<DailySnapshot> daily_snapshot_from_json(const json::Value& value);
// A file's text: one value, followed by nothing but blanks, tabs and line breaks.
json::Result<DailySnapshot> daily_snapshot_from_text(std::string_view text);

// A day's record is a few KB (a few dozen process groups); the readers of the folder take no
// file beyond this.
inline constexpr std::uint64_t kMaxSnapshotFileBytes = 4ull << 20;

// "<folder>/<date>.json".
std::filesystem::path snapshot_file(const std::filesystem::path& folder, std::string_view date);
// Writes the record's file whole through a temporary file and a rename, so a reader or a crash
// never meets half a day. The error is "Failed to write snapshot: " and the system's text.
std::expected<void, std::string> write_snapshot_file(const std::filesystem::path& folder,
                                                     const DailySnapshot& snapshot);

}  // namespace tovra::device
