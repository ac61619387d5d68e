#pragma once
// How much space ten well-known folders take, measured by a PowerShell script with a time budget
// per folder.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace tovra::files {

struct PsFolderSize {
  std::string name;
  std::string path;
  double size_gb = 0;  // 2^30 bytes, two decimals

  bool operator==(const PsFolderSize&) const = default;
};

// The measuring script, as handed to PowerShell.
std::string_view storage_breakdown_script();

// The rows in the order the script printed them (largest first), or the error text: the reason
// PowerShell could not run, or "Failed to parse storage JSON: <reason>".
std::expected<std::vector<PsFolderSize>, std::string> read_storage_breakdown();

// The script's trimmed output: empty gives no rows; a lone object is one row.
std::expected<std::vector<PsFolderSize>, std::string> storage_breakdown_from_output(
    std::string_view output);

// Rows as the page reads them: objects with "name", "path" and "size_gb".
json::Ordered storage_breakdown_to_ordered(const std::vector<PsFolderSize>& rows);

}  // namespace tovra::files
