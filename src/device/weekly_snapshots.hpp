#pragma once
// The snapshot records of today and the six days before, for the weekly view.
#include <expected>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "device/daily_snapshot.hpp"

namespace tovra::device {

// Records of the files named for a date of the week (today and the six days before, local time
// of the process clock), sorted by their own `date`; unreadable records are left out.
std::expected<std::vector<DailySnapshot>, std::string> read_weekly_snapshots();

// The command's answer: a JSON array of the records.
json::Ordered weekly_snapshots_to_json(const std::vector<DailySnapshot>& week);

}  // namespace tovra::device
