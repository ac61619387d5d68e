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

std::string scan_summary_to_json(const FileScanResult& result) {
  // Written straight out: a tree of a big scan's records would take several times their size.
  std::size_t records = 0;
  for (const auto& category : result.categories) records += category.files.size();
  std::string out;
  out.reserve(256 + records * 192);
  out += R"({"total_files":)";
  out += std::to_string(result.total_files);
  out += R"(,"total_size_bytes":)";
  out += std::to_string(result.total_size_bytes);
  out += R"(,"total_size_gb":)";
  json::append_number(out, result.total_size_gb);
  out += R"(,"co2_grams":)";
  json::append_number(out, result.co2_grams);
  out += R"(,"co2_kg":)";
  json::append_number(out, result.co2_kg);
  out += R"(,"categories":[)";
  for (std::size_t c = 0; c < result.categories.size(); ++c) {
    const auto& category = result.categories[c];
    if (c > 0) out += ',';
    out += R"({"name":)";
    json::append_string(out, category.name);
    out += R"(,"file_count":)";
    out += std::to_string(category.file_count);
    out += R"(,"size_bytes":)";
    out += std::to_string(category.size_bytes);
    out += R"(,"size_gb":)";
    json::append_number(out, category.size_gb);
    out += R"(,"files":[)";
    for (std::size_t i = 0; i < category.files.size(); ++i) {
      if (i > 0) out += ',';
      append_file_info_json(out, category.files[i]);
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

}  // namespace tovra::files
