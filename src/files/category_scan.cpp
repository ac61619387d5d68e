#include "files/category_scan.hpp"

#include <algorithm>
#include <atomic>

#include "core/log.hpp"
#include "core/text.hpp"
#include "files/own_data.hpp"
#include "files/recycle_bin.hpp"
#include "files/scan_targets.hpp"
#include "platform/this_process.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::files {
namespace {

constexpr std::string_view kPackageName = "tovra_dashboard";

// Two scans at once would share one stop flag and one child slot, so the second is refused.
std::atomic<bool> g_scan_running{false};

class RunningScan {
 public:
  RunningScan() : owner_(!g_scan_running.exchange(true)) {}
  ~RunningScan() {
    if (owner_) g_scan_running.store(false);
  }
  RunningScan(const RunningScan&) = delete;
  RunningScan& operator=(const RunningScan&) = delete;
  explicit operator bool() const { return owner_; }

 private:
  bool owner_;
};

bool holds_package(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::exists(folder / kPackageName, ec);
}

// A scan that left a category out must not end saying it is complete.
std::string closing_message(ScanKind kind, bool stopped, const std::vector<std::string>& overran) {
  if (stopped) return "Scan stopped";
  if (overran.empty()) return kind == ScanKind::Full ? "Scan complete!" : "Quick Scan complete!";
  std::string names;
  for (std::size_t i = 0; i < overran.size(); ++i) {
    if (i > 0) names += i + 1 == overran.size() ? " and " : ", ";
    names += overran[i];
  }
  return "Scan finished, but " + names + " could not be scanned in time.";
}

}  // namespace

std::filesystem::path find_scanner_package_dir(
    const std::optional<std::filesystem::path>& executable) {
  if (!executable || !executable->has_parent_path()) return {};
  std::filesystem::path level = executable->parent_path();
  for (int i = 0; i < 4; ++i) {
    if (holds_package(level)) return level;
    if (holds_package(level / "python")) return level / "python";
    if (!level.has_relative_path()) break;  // the root has no parent
    level = level.parent_path();
  }
  return {};
}

std::filesystem::path find_scanner_package_dir() {
  return find_scanner_package_dir(platform::executable_path());
}

void retain_files_not_matching(std::vector<FileInfo>& files, std::string_view folder) {
  retain_files_not_below(files, {std::string(folder)});
}

std::vector<FileInfo> scan_recycle_bin_category(const ProgressSink& progress,
                                                const std::string& category, std::uint32_t start,
                                                std::uint32_t end) {
  progress({start, "Scanning " + category + "...", 0});
  auto items = list_recycle_bin_items();
  progress({end, "Scanned " + category + ".",
            static_cast<std::uint32_t>(std::min<std::size_t>(items.size(), UINT32_MAX))});
  return items;
}

std::expected<FileScanResult, std::string> run_category_scan(ScanKind kind,
                                                             const ProgressSink& progress) {
  return run_category_scan(kind, progress, find_scanner_package_dir());
}

std::expected<FileScanResult, std::string> run_category_scan(
    ScanKind kind, const ProgressSink& progress, const std::filesystem::path& package_dir) {
  const RunningScan running;
  if (!running)
    return std::unexpected(std::string("Failed to start scan: a scan is already running"));
  const bool full = kind == ScanKind::Full;

  // Without it every category would come back empty and the scan would end "complete".
  if (package_dir.empty() || !holds_package(package_dir))
    return std::unexpected("Failed to start scan: the scanner package " +
                           std::string(kPackageName) + " was not found");
  const auto folders = current_scan_folders();
  if (!folders) return std::unexpected(folders.error());
  log::app_info("App dir: " + text::decode_utf8_lossy(platform::utf8_from_path(package_dir)));
  log::app_info(full ? "Full scan starting"
                     : "Starting Quick Scan (Downloads, Desktop, Recycle Bin, Temp)");

  clear_scan_stop();
  progress({0, full ? "Starting full scan..." : "Quick Scan starting...", 0});

  const OwnData own_data;
  CollectedCategories collected;
  std::vector<std::string> overran;  // categories left out at the scanner's time limit
  for (const auto& target : full ? full_scan_targets(*folders) : quick_scan_targets(*folders)) {
    if (scan_stop_requested()) break;
    std::vector<FileInfo> files;
    if (target.name == kRecycleBinCategory) {
      files = scan_recycle_bin_category(progress, target.name, target.progress_start,
                                        target.progress_end);
    } else {
      auto found = run_python_category_scan(progress, package_dir, target.paths, target.name,
                                            target.progress_start, target.progress_end);
      if (!found) return std::unexpected(found.error());
      if (found->overran) overran.push_back(target.name);
      files = std::move(found->files);
      own_data.reached_through(target.paths).leave_out(files);
    }
    if (full && target.name == kAppDataCategory)
      retain_files_not_below(files, folders->app_data_excluded);
    collected.emplace_back(target.name, std::move(files));
  }

  const bool stopped = scan_stop_requested();
  progress({95, stopped ? "Scan stopped" : "Finalizing results...", 0});
  auto summary = build_scan_summary(std::move(collected));
  progress({100, closing_message(kind, stopped, overran), summary.total_files});
  return summary;
}

}  // namespace tovra::files
