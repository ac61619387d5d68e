#pragma once
// The answer of a category scan: the categories that found something, largest first, with the
// totals and the CO2 figure of the data found.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "files/file_info.hpp"

namespace tovra::files {

struct ScanCategory {
  std::string name;
  std::uint32_t file_count = 0;
  std::uint64_t size_bytes = 0;
  double size_gb = 0;  // 2^30 bytes
  std::vector<FileInfo> files;

  bool operator==(const ScanCategory&) const = default;
};

struct FileScanResult {
  std::vector<ScanCategory> categories;
  std::uint32_t total_files = 0;
  std::uint64_t total_size_bytes = 0;
  double total_size_gb = 0;
  double co2_grams = 0;  // 5.2 kg per GB found
  double co2_kg = 0;

  bool operator==(const FileScanResult&) const = default;
};

// One pair per scanned category, in scan order.
using CollectedCategories = std::vector<std::pair<std::string, std::vector<FileInfo>>>;

// Drops the empty categories and orders the rest by size, largest first; equal sizes keep the
// scan order. A file found by two categories counts in both.
FileScanResult build_scan_summary(CollectedCategories collected);

// Compact JSON, keys in the order the pages read them: totals first, then "categories".
std::string scan_summary_to_json(const FileScanResult& result);

}  // namespace tovra::files
