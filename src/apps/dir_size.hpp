#pragma once
// The size of an install folder, walked with a bound on the work: at most 200,000 directory
// entries per tree, links and junctions neither entered nor counted, the total saturating.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovra::apps {

inline constexpr std::uint64_t kDirSizeEntryCap = 200'000;

// The total size in KB (rounded down) of the files under `path` (trimmed; links followed for the
// path itself); 0 when it is blank or cannot be read. A tree with more entries than the cap gives
// the size of the files among the first entries examined.
std::uint64_t dir_size_capped(std::string_view path);

// The same sizes, remembering what each folder of the walked trees held by its path and
// modification time, so a folder that has not changed since is not listed again. (A file that
// grows in place without its folder changing keeps its old size until the folder changes.)
class FolderSizeCache {
 public:
  std::uint64_t dir_size_capped(std::string_view path);

  // Ends one round of walks: folders that were not seen in this round or the one before are
  // forgotten, so uninstalled apps do not stay in memory.
  void end_round();

  struct Counts {
    std::uint64_t folders_listed = 0;  // folders read from the disk
    std::uint64_t folders_reused = 0;  // folders taken from memory
  };
  Counts counts() const;

  struct Folder {
    std::int64_t stamp = 0;
    std::uint64_t file_bytes = 0;         // saturating
    std::uint64_t entries = 0;            // every entry read, links included
    std::vector<std::string> subfolders;  // in listing order
    std::uint64_t round = 0;
  };

 private:
  friend struct DirWalk;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Folder> folders_;
  std::uint64_t round_ = 0;
  Counts counts_;
};

}  // namespace tovra::apps
