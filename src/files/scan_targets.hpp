#pragma once
// The categories a full or quick scan walks, each with its folders and its share of the progress.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::files {

inline constexpr std::string_view kRecycleBinCategory = "Junk (Recycle Bin)";
inline constexpr std::string_view kTempCategory = "Temp Files";
inline constexpr std::string_view kAppDataCategory = "System & AppData";

struct ScanTarget {
  std::string name;
  std::vector<std::string> paths;  // scanned in this order; none for the recycle bin
  std::uint32_t progress_start = 0;
  std::uint32_t progress_end = 0;

  bool operator==(const ScanTarget&) const = default;
};

// The folder texts the categories are made of.
struct ScanFolders {
  std::string downloads, desktop, documents, music, videos;
  std::vector<std::string> temp;      // "Temp Files"
  std::vector<std::string> app_data;  // "System & AppData"
  // Files below these folders are left out of "System & AppData" (they are temporary files).
  std::vector<std::string> app_data_excluded;

  bool operator==(const ScanFolders&) const = default;
};

// Windows: every folder is the profile H followed by a fixed piece, nothing normalised; the
// first temporary folder is the TEMP variable (when set and valid UTF-8), else
// H\AppData\Local\Temp, which then stands twice (the scanner scans it once). The Windows
// folder's Temp follows, unless the system could not name the Windows folder (empty).
ScanFolders windows_scan_folders(std::string_view home, std::optional<std::string_view> temp_env,
                                 std::string_view windows_folder);

// Freedesktop: the user folders of the home; "Temp Files" is the temporary folder and the cache;
// "System & AppData" the data and configuration homes without the temporary folders and the
// trash (whose items are the recycle-bin category).
struct FreedesktopFolders {
  std::string downloads, desktop, documents, music, videos;
  std::string temp, cache, data, config;
};
ScanFolders freedesktop_scan_folders(const FreedesktopFolders& folders);

// The folders of this system's user, or "Cannot determine home directory".
std::expected<ScanFolders, std::string> current_scan_folders();

// Eight categories: recycle bin 0-2, Downloads 2-5, Desktop 5-7, Temp Files 7-15, Documents
// 15-40, Music 40-45, Videos 45-55, System & AppData 55-95.
std::vector<ScanTarget> full_scan_targets(const ScanFolders& folders);
// Four categories: recycle bin 0-5, Downloads 5-25, Desktop 25-35, Temp Files 35-95.
std::vector<ScanTarget> quick_scan_targets(const ScanFolders& folders);

}  // namespace tovra::files
