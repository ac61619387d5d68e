#pragma once
// Which folders the agent's file step walks and how large and old a file must be to be a finding.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace tovra::record {

struct FileFilter {
  std::vector<std::string> folders;
  std::uint64_t min_size_kb = 10240;
  std::uint64_t min_age_days = 90;
  bool operator==(const FileFilter&) const = default;

  // The thresholds in bytes and seconds, saturating instead of wrapping.
  std::uint64_t min_size_bytes() const;
  std::uint64_t min_age_seconds() const;
};

// The input form: every field optional; `min_size_mb` is the older size key, read, never written.
struct FileFilterRaw {
  std::optional<std::vector<std::string>> folders;
  std::optional<std::uint64_t> min_size_kb;
  std::optional<std::uint64_t> min_size_mb;
  std::optional<std::uint64_t> min_age_days;
};

// The user's Downloads, Desktop and Documents folders as the system names them (each when
// known), then the temp folder; looked up anew on every call.
FileFilter file_filter_default();
// The same from given folders, in order; unknown ones are left out.
FileFilter file_filter_default_for(
    const std::vector<std::optional<std::filesystem::path>>& user_folders,
    const std::optional<std::filesystem::path>& temp);
FileFilter file_filter_from_raw(const FileFilterRaw& raw);

json::Ordered file_filter_to_json(const FileFilter& filter);
json::Result<FileFilter> file_filter_from_json(
    const json::Value& v, json::Duplicates duplicates = json::Duplicates::Reject);

}  // namespace tovra::record
