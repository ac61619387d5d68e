#include "files/scan_summary.hpp"

#include <algorithm>
#include <limits>

#include "core/saturating.hpp"

namespace tovra::files {
namespace {

constexpr double kBytesToGb = 1.0 / 1073741824.0;
constexpr double kKgCo2PerGb = 5.2;

}  // namespace

FileScanResult build_scan_summary(CollectedCategories collected) {
  FileScanResult result;
  for (auto& [name, files] : collected) {
    if (files.empty()) continue;
    ScanCategory category;
    category.name = std::move(name);
    for (const auto& file : files)
      category.size_bytes = core::saturating_add(category.size_bytes, file.size);
    category.file_count = static_cast<std::uint32_t>(
        std::min<std::size_t>(files.size(), std::numeric_limits<std::uint32_t>::max()));
    category.size_gb = static_cast<double>(category.size_bytes) * kBytesToGb;
    category.files = std::move(files);
    result.total_files = core::saturating_add(result.total_files, category.file_count);
    result.total_size_bytes = core::saturating_add(result.total_size_bytes, category.size_bytes);
    result.categories.push_back(std::move(category));
  }
  std::stable_sort(
      result.categories.begin(), result.categories.end(),
      [](const ScanCategory& a, const ScanCategory& b) { return a.size_bytes > b.size_bytes; });
  result.total_size_gb = static_cast<double>(result.total_size_bytes) * kBytesToGb;
  result.co2_grams = kKgCo2PerGb * result.total_size_gb * 1000;
  result.co2_kg = result.co2_grams / 1000;
  return result;
}

json::Ordered scan_summary_to_ordered(const FileScanResult& result) {
  json::Ordered categories = json::Ordered::array();
  for (const auto& category : result.categories) {
    json::Ordered entry = json::Ordered::object();
    entry["name"] = category.name;
    entry["file_count"] = category.file_count;
    entry["size_bytes"] = category.size_bytes;
    entry["size_gb"] = json::number(category.size_gb);
    entry["files"] = file_info_list_to_ordered(category.files);
    categories.push_back(std::move(entry));
  }
  json::Ordered out = json::Ordered::object();
  out["total_files"] = result.total_files;
  out["total_size_bytes"] = result.total_size_bytes;
  out["total_size_gb"] = json::number(result.total_size_gb);
  out["co2_grams"] = json::number(result.co2_grams);
  out["co2_kg"] = json::number(result.co2_kg);
  out["categories"] = std::move(categories);
  return out;
}

std::string scan_summary_to_json(const FileScanResult& result) {
  return json::dump_compact(scan_summary_to_ordered(result));
}

}  // namespace tovra::files
