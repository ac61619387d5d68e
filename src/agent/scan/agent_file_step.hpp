#pragma once
// The agent's file findings: large files left unchanged for long in the folders of the file
// filter, and large items still lying in the recycle bin. Both only look; nothing is moved.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "agent/agent_scan_result.hpp"
#include "files/file_info.hpp"
#include "platform/file_metadata.hpp"
#include "record/file_filter.hpp"

namespace tovra::agent {

// Grams of CO2 saved by removing a file of `size_bytes` unchanged for `days` whole days: an
// embodied part of 120 g per GiB and a stored-energy part that grows with the age up to a year.
double file_co2_savings_g(std::uint64_t size_bytes, std::uint64_t days, double grid);
// The same for a recycle-bin item, which counts a full year's part whatever its age.
double recycle_bin_co2_savings_g(std::uint64_t size_bytes, double grid);

// Directory names the walk never enters, without regard to ASCII letter case.
bool is_skipped_dir_name(std::string_view name);

// The walk's entry filter: false for a name starting with ".", for a directory (not a link) with
// a skipped name, and for an entry whose attributes carry the hidden or system bit. Unreadable
// attributes (none) pass.
bool walk_scan_entries(std::string_view name, bool is_directory,
                       std::optional<std::uint32_t> attributes);

struct FileWalkOptions {
  // How the walk reads an entry's attribute bits, and a file's size and last write.
  std::function<std::optional<std::uint32_t>(const std::filesystem::path&)> attributes =
      platform::read_file_attributes;
  std::function<std::optional<platform::FileMetadata>(const std::filesystem::path&)> metadata =
      platform::read_file_metadata;
  // Files examined per folder of the filter before the walk of that folder stops.
  std::size_t per_folder_cap = 100000;
  // Findings kept, largest first.
  std::size_t findings_cap = 500;
};

// Walks each folder of the filter in turn (links inside are not followed) and answers the files
// larger than the minimum size and at least the minimum age old, largest first, at most 500.
// A file reached through two folders of the filter is found once; the program's own data and
// the kernel's pseudo file systems (/proc, /sys ...) are never entered. Unreadable folders and
// entries are skipped. Blocking.
std::vector<AgentFileCandidate> scan_file_candidates(const record::FileFilter& filter, double grid,
                                                     const FileWalkOptions& options = {});

// The items larger than `min_size_kb`, largest first, without cap or age test.
std::vector<AgentFileCandidate> recycle_bin_candidates(const std::vector<files::FileInfo>& items,
                                                       std::uint64_t min_size_kb, double grid);
// The same over the current user's recycle bin. Blocking.
std::vector<AgentFileCandidate> scan_recycle_bin_candidates(std::uint64_t min_size_kb, double grid);

}  // namespace tovra::agent
