#include "apps/dir_size.hpp"

#include <filesystem>
#include <optional>

#include "apps/text_steps.hpp"
#include "core/saturating.hpp"
#include "platform/folder_listing.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::apps {

// One walk of one tree: a stack of folders, most recently found first, and a running count of
// the entries examined. With a cache, an unchanged folder is replayed from memory in the same
// order, so both ways give the same total, the cap included.
struct DirWalk {
  FolderSizeCache* cache = nullptr;
  std::vector<std::string> stack;
  std::uint64_t total = 0;
  std::uint64_t examined = 0;
  bool stopped = false;

  std::uint64_t run(std::string_view path) {
    const auto root = detail::trim(path);
    if (root.empty() || !platform::modification_stamp(platform::path_from_utf8(root))) return 0;
    stack.emplace_back(root);
    while (!stack.empty() && !stopped) {
      auto folder = std::move(stack.back());
      stack.pop_back();
      const auto stamp = platform::modification_stamp(platform::path_from_utf8(folder));
      if (!replay(folder, stamp)) list(folder, stamp);
    }
    return total / 1024;
  }

  static std::string child(const std::string& folder, std::string_view name) {
    return platform::utf8_from_path(platform::path_from_utf8(folder) /
                                    platform::path_from_utf8(name));
  }

  bool replay(const std::string& folder, std::optional<std::int64_t> stamp) {
    if (!cache || !stamp) return false;
    std::lock_guard guard(cache->mutex_);
    const auto it = cache->folders_.find(folder);
    if (it == cache->folders_.end()) return false;
    auto& known = it->second;
    // A folder that would cross the cap is listed for real, to stop at the same entry.
    if (known.stamp != *stamp || examined + known.entries > kDirSizeEntryCap) return false;
    examined += known.entries;
    total = core::saturating_add(total, known.file_bytes);
    for (const auto& name : known.subfolders) stack.push_back(child(folder, name));
    known.round = cache->round_;
    ++cache->counts_.folders_reused;
    return true;
  }

  void list(const std::string& folder, std::optional<std::int64_t> stamp) {
    FolderSizeCache::Folder seen;
    const bool listed = platform::list_folder(
        platform::path_from_utf8(folder), [&](const platform::FolderEntry& e) {
          if (++examined > kDirSizeEntryCap) {
            stopped = true;
            return false;
          }
          ++seen.entries;
          switch (e.kind) {
            case platform::FolderEntryKind::Link:
              break;
            case platform::FolderEntryKind::Folder:
              seen.subfolders.emplace_back(e.name);
              stack.push_back(child(folder, e.name));
              break;
            case platform::FolderEntryKind::File:
              total = core::saturating_add(total, e.size);
              seen.file_bytes = core::saturating_add(seen.file_bytes, e.size);
              break;
          }
          return true;
        });
    if (!cache || !listed) return;
    std::lock_guard guard(cache->mutex_);
    ++cache->counts_.folders_listed;
    if (stopped || !stamp) return;  // a partial listing is not remembered
    seen.stamp = *stamp;
    seen.round = cache->round_;
    cache->folders_.insert_or_assign(folder, std::move(seen));
  }
};

std::uint64_t dir_size_capped(std::string_view path) {
  return DirWalk{}.run(path);
}

std::uint64_t FolderSizeCache::dir_size_capped(std::string_view path) {
  return DirWalk{.cache = this}.run(path);
}

void FolderSizeCache::end_round() {
  std::lock_guard guard(mutex_);
  std::erase_if(folders_, [&](const auto& item) { return item.second.round + 1 < round_; });
  ++round_;
}

FolderSizeCache::Counts FolderSizeCache::counts() const {
  std::lock_guard guard(mutex_);
  return counts_;
}

}  // namespace tovra::apps
