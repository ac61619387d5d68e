#include "agent/scan/agent_file_step.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"
#include "files/own_data.hpp"
#include "files/recycle_bin.hpp"
#include "platform/file_system_kind.hpp"
#include "platform/folder_listing.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::agent {
namespace {

namespace fs = std::filesystem;

constexpr double kBytesPerGib = 1073741824.0;
// The embodied share, 0.12 kg per GiB as the cleaning page counts it.
constexpr double kFixedGramsPerGib = 120.0;
constexpr double kStoredKwhPerGib = 0.0018;
constexpr std::uint64_t kDaysForFullAge = 365;
constexpr std::int64_t kSecondsPerDay = 86400;

constexpr std::array<std::string_view, 11> kSkippedDirNames = {"node_modules",
                                                               ".git",
                                                               ".svn",
                                                               ".hg",
                                                               "AppData",
                                                               "$Recycle.Bin",
                                                               "System Volume Information",
                                                               "Windows",
                                                               "ProgramData",
                                                               "$WinREAgent",
                                                               "OneDriveTemp"};

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string path_text(const fs::path& p) {
  return text::decode_utf8_lossy(platform::utf8_from_path(p));
}

// The folder's own name, also when it is written with a trailing separator.
std::string root_name(const fs::path& root) {
  auto name = root.filename();
  if (name.empty()) name = root.parent_path().filename();
  return platform::utf8_from_path(name);
}

struct FileLimits {
  std::uint64_t min_size_bytes;
  std::uint64_t min_age_seconds;
  std::int64_t now;
};

// Steps 7 to 12 of one counted entry: a finding when it is large and old enough.
std::optional<AgentFileCandidate> examine(const fs::path& path, const FileLimits& limits,
                                          const std::optional<platform::FileMetadata>& metadata,
                                          double grid) {
  if (!metadata || metadata->size <= limits.min_size_bytes) return std::nullopt;
  if (!metadata->modified_unix || *metadata->modified_unix < 0) return std::nullopt;
  const std::int64_t modified = *metadata->modified_unix;
  const std::uint64_t age =
      modified < limits.now ? static_cast<std::uint64_t>(limits.now - modified) : 0;
  if (age < limits.min_age_seconds) return std::nullopt;
  const std::uint64_t days = age / kSecondsPerDay;
  AgentFileCandidate c;
  c.name = path_text(path.filename());
  c.path = path_text(path);
  c.reason = "Large file not modified in " + std::to_string(days) + " days";
  c.size_bytes = metadata->size;
  c.co2_savings_g = file_co2_savings_g(metadata->size, days, grid);
  c.recommended_action = "Move to recycle bin";
  c.last_modified = modified;
  return c;
}

class FolderWalk {
 public:
  FolderWalk(const FileLimits& limits, const FileWalkOptions& options, double grid,
             std::vector<AgentFileCandidate>& out)
      : limits_(limits), options_(options), grid_(grid), out_(out) {}

  void walk(const std::string& folder) {
    if (text::holds_nul(folder)) return;  // it names no folder (see core/path_text.hpp)
    const fs::path root = platform::path_from_utf8(folder);
    std::error_code ec;
    const auto status = fs::status(root, ec);  // a linked folder is followed
    if (ec || !fs::exists(status)) return;
    const bool is_directory = fs::is_directory(status);
    // The folder's own metadata is that of what a link names.
    const fs::path target = platform::entry_kind(root) == platform::FolderEntryKind::Link
                                ? platform::resolve_links(root)
                                : root;
    if (!walk_scan_entries(root_name(root), is_directory, options_.attributes(target))) return;
    // Links inside are not followed, so below the resolved root every path is the file's one
    // true path: what tells the program's data and files already found under another folder.
    resolved_root_ = platform::resolve_links(root);
    root_ = root;
    if (is_own_data(root) || platform::is_pseudo_file_system(target)) return;
    count_ = 0;
    if (is_directory)
      walk_directory(root, folder);
    else
      counted(target, root, folder);  // a file named in the filter is its own walk
  }

 private:
  fs::path resolved(const fs::path& path) const {
    return path == root_ ? resolved_root_ : resolved_root_ / path.lexically_relative(root_);
  }

  bool is_own_data(const fs::path& path) const {
    return own_data_.holds(path_text(path)) || own_data_.holds(path_text(resolved(path)));
  }

  void walk_directory(const fs::path& root, const std::string& folder) {
    std::error_code ec;
    // Depth first, each directory before its contents, in the order the system lists them.
    std::vector<fs::directory_iterator> stack;
    stack.emplace_back(root, ec);
    if (ec) return;
    while (!stack.empty()) {
      auto& it = stack.back();
      if (it == fs::directory_iterator()) {
        stack.pop_back();
        continue;
      }
      const fs::directory_entry entry = *it;
      it.increment(ec);
      if (ec) {
        // The rest of this directory cannot be listed.
        stack.pop_back();
        ec.clear();
      }
      const fs::path& path = entry.path();
      const std::string name = platform::utf8_from_path(path.filename());
      // Both answered from the listing's own file type where the system gives one.
      const bool is_link = entry.is_symlink(ec);
      if (ec || is_link) {  // links are neither followed nor counted
        ec.clear();
        continue;
      }
      const bool is_directory = entry.is_directory(ec);
      if (ec) {
        ec.clear();
        continue;
      }
      // The standard library sees no links on Windows: a linked folder is asked about again.
      if (is_directory && platform::entry_kind(path) != platform::FolderEntryKind::Folder) continue;
      if (name.starts_with('.') || (is_directory && is_skipped_dir_name(name))) continue;
      if (!walk_scan_entries(name, is_directory, options_.attributes(path))) continue;
      if (is_directory) {
        // A folder given in the filter may hold the mount point of one (the root folder does).
        if (is_own_data(path) || platform::is_pseudo_file_system(path)) continue;
        stack.emplace_back(path, ec);
        if (ec) {
          stack.pop_back();
          ec.clear();
        }
        continue;
      }
      if (!counted(path, path, folder)) return;
    }
  }

  // Counts one file (`path`, read at `target`); false once the folder's cap is passed. A file
  // that an earlier folder of the filter already gave is counted but not found again.
  bool counted(const fs::path& target, const fs::path& path, const std::string& folder) {
    if (++count_ > options_.per_folder_cap) {
      log::tagged("agent", "per-folder file cap hit at " + std::to_string(options_.per_folder_cap) +
                               " files in " + folder + "; stopping walk for this root");
      return false;
    }
    auto finding = examine(path, limits_, options_.metadata(target), grid_);
    if (finding && found_.insert(platform::utf8_from_path(resolved(path))).second)
      out_.push_back(std::move(*finding));
    return true;
  }

  const FileLimits& limits_;
  const FileWalkOptions& options_;
  double grid_;
  std::vector<AgentFileCandidate>& out_;
  const files::OwnData own_data_;
  fs::path root_, resolved_root_;
  std::unordered_set<std::string> found_;
  std::size_t count_ = 0;
};

}  // namespace

double file_co2_savings_g(std::uint64_t size_bytes, std::uint64_t days, double grid) {
  const double gib = static_cast<double>(size_bytes) / kBytesPerGib;
  const double age_share =
      static_cast<double>(std::min(days, kDaysForFullAge)) / static_cast<double>(kDaysForFullAge);
  return gib * kFixedGramsPerGib + ((gib * kStoredKwhPerGib) * age_share) * grid;
}

double recycle_bin_co2_savings_g(std::uint64_t size_bytes, double grid) {
  const double gib = static_cast<double>(size_bytes) / kBytesPerGib;
  return gib * kFixedGramsPerGib + (gib * kStoredKwhPerGib) * grid;
}

bool is_skipped_dir_name(std::string_view name) {
  return std::any_of(
      kSkippedDirNames.begin(), kSkippedDirNames.end(),
      [&](std::string_view skipped) { return equals_ascii_case_insensitive(name, skipped); });
}

bool walk_scan_entries(std::string_view name, bool is_directory,
                       std::optional<std::uint32_t> attributes) {
  if (name.starts_with('.')) return false;
  if (is_directory && is_skipped_dir_name(name)) return false;
  constexpr auto kUnseen = platform::kFileAttributeHidden | platform::kFileAttributeSystem;
  return !(attributes && (*attributes & kUnseen) != 0);
}

std::vector<AgentFileCandidate> scan_file_candidates(const record::FileFilter& filter, double grid,
                                                     const FileWalkOptions& options) {
  const FileLimits limits{filter.min_size_bytes(), filter.min_age_seconds(),
                          core::clock().unix_seconds()};
  std::vector<AgentFileCandidate> out;
  FolderWalk walk(limits, options, grid, out);
  for (const auto& folder : filter.folders) walk.walk(folder);
  sort_agent_file_candidates_by_size(out);
  if (out.size() > options.findings_cap) out.resize(options.findings_cap);
  return out;
}

std::vector<AgentFileCandidate> recycle_bin_candidates(const std::vector<files::FileInfo>& items,
                                                       std::uint64_t min_size_kb, double grid) {
  const std::uint64_t min_size = record::FileFilter{{}, min_size_kb, 0}.min_size_bytes();
  std::vector<AgentFileCandidate> out;
  for (const auto& item : items) {
    if (item.size <= min_size) continue;
    out.push_back({item.name, item.path, "In Recycle Bin", item.size,
                   recycle_bin_co2_savings_g(item.size, grid), "Empty from Recycle Bin",
                   item.last_modified});
  }
  sort_agent_file_candidates_by_size(out);
  return out;
}

std::vector<AgentFileCandidate> scan_recycle_bin_candidates(std::uint64_t min_size_kb,
                                                            double grid) {
  return recycle_bin_candidates(files::list_recycle_bin_items(), min_size_kb, grid);
}

}  // namespace tovra::agent
