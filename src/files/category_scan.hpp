#pragma once
// The full and quick category scans behind scan_files and quick_scan_files: each category's
// files from the recycle bin or the Python scanner, progress events throughout, and the summary.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_info.hpp"
#include "files/scan_runner.hpp"
#include "files/scan_summary.hpp"

namespace tovra::files {

enum class ScanKind { Full, Quick };

// The folder that holds the scanner package "tovra_dashboard": the nearest of the executable's
// folder and its next three ancestors that holds an entry of that name, directly or in a
// "python" folder (the source tree's layout). Empty when there is none: the working folder is
// never used, so what runs as the scanner cannot depend on where the host was started.
std::filesystem::path find_scanner_package_dir(
    const std::optional<std::filesystem::path>& executable);
std::filesystem::path find_scanner_package_dir();

// Removes, keeping the order of the rest, the files that lie below `folder` (the folder itself
// and whole folder names only: "Local\Templates" is not below "Local\Temp"); the comparison
// ignores case. An empty folder removes nothing.
void retain_files_not_matching(std::vector<FileInfo>& files, std::string_view folder);

// The recycle bin as a category, with its events at `start` and `end`.
std::vector<FileInfo> scan_recycle_bin_category(const ProgressSink& progress,
                                                const std::string& category, std::uint32_t start,
                                                std::uint32_t end);

// Runs a whole scan with the scanner package in `package_dir` (by default the one
// find_scanner_package_dir finds). Errors: "Failed to start scan: a scan is already running",
// "Failed to start scan: the scanner package tovra_dashboard was not found" (no event is sent),
// "Cannot determine home directory", or the runner's error for a category (which ends the scan
// at once). A stopped scan answers the categories it finished.
std::expected<FileScanResult, std::string> run_category_scan(ScanKind kind,
                                                             const ProgressSink& progress);
std::expected<FileScanResult, std::string> run_category_scan(
    ScanKind kind, const ProgressSink& progress, const std::filesystem::path& package_dir);

}  // namespace tovra::files
