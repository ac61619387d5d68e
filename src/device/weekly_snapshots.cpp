#include "device/weekly_snapshots.hpp"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>

#include "core/clock.hpp"
#include "core/text.hpp"
#include "platform/stored_file.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::device {
namespace {

bool valid_utf8(std::string_view bytes) {
  return text::decode_utf8_lossy(bytes) == bytes;
}

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    return std::unexpected(std::generic_category().message(EISDIR));
  auto bytes = platform::read_stored_file(path, kMaxSnapshotFileBytes);
  if (!bytes) return std::unexpected(bytes.error().message);
  if (!valid_utf8(*bytes))
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return std::move(*bytes);
}

}  // namespace

std::expected<std::vector<DailySnapshot>, std::string> read_weekly_snapshots() {
  const auto folder = snapshots_dir();
  if (!folder) return std::unexpected(folder.error());
  using namespace std::chrono;
  const year_month_day today = core::clock().local_now().date();
  const year_month_day first{sys_days{today} - days(6)};

  std::error_code error;
  std::filesystem::directory_iterator it(*folder, error);
  if (error) return std::unexpected("Failed to read snapshots directory: " + error.message());
  std::vector<DailySnapshot> week;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return std::unexpected("Failed to read entry: " + error.message());
    const std::string name = platform::utf8_from_path(it->path().filename());
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || name.substr(dot + 1) != "json") continue;
    const std::string stem = name.substr(0, dot);
    if (!valid_utf8(stem)) continue;
    const auto date = core::parse_date(stem);
    if (!date || *date < first || today < *date) continue;
    auto text = read_text(it->path());
    if (!text) return std::unexpected("Failed to read " + stem + ": " + text.error());
    if (auto record = daily_snapshot_from_text(*text)) week.push_back(std::move(*record));
  }
  if (error) return std::unexpected("Failed to read entry: " + error.message());
  std::stable_sort(week.begin(), week.end(),
                   [](const DailySnapshot& a, const DailySnapshot& b) { return a.date < b.date; });
  return week;
}

json::Ordered weekly_snapshots_to_json(const std::vector<DailySnapshot>& week) {
  json::Ordered list = json::Ordered::array();
  for (const auto& day : week) list.push_back(daily_snapshot_to_json(day));
  return list;
}

}  // namespace tovra::device
