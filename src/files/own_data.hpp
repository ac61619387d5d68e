#pragma once
// The program's own data (platform/own_folders.hpp) as cleaning sees it: never listed by a scan
// or the agent's walk, never moved or deleted by a removal command.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_info.hpp"

namespace tovra::files {

// True when `path` is `folder` or lies below it, by whole folder names ("Local\Templates" is not
// below "Local\Temp"), either separator, letter case aside. An empty folder holds nothing.
bool lies_below(std::string_view path, std::string_view folder);

// Removes, keeping the order of the rest, the files that lie below any of `folders`.
void retain_files_not_below(std::vector<FileInfo>& files, const std::vector<std::string>& folders);

class OwnData {
 public:
  // The current user's folders.
  OwnData();
  explicit OwnData(const std::vector<std::filesystem::path>& folders);

  // Each folder as written, lexically tidied and resolved through links, as text.
  const std::vector<std::string>& folder_texts() const { return texts_; }

  // The same, with the folders also spelled as a walk of `walked` meets them: a folder reached
  // through a link (a temporary folder named by a link, say) gets that spelling too.
  OwnData reached_through(const std::vector<std::string>& walked) const;

  // True when the text names one of the folders or something inside one.
  bool holds(std::string_view path) const;
  // True when removing `path` would reach the program's data: it is one of the folders, lies
  // inside one or holds one. Its folder is resolved as the system would (links, ".."); the entry
  // itself is not followed, as removal takes a link and not what it names.
  bool reached_by_removal(const std::filesystem::path& path) const;
  // Drops the files that lie inside the folders.
  void leave_out(std::vector<FileInfo>& files) const;

 private:
  void add(const std::filesystem::path& form);

  std::vector<std::string> texts_;
  std::vector<std::string> keys_;                // texts_ as the comparison takes them
  std::vector<std::filesystem::path> resolved_;  // each folder resolved through links
};

// The failure a removal command gives for such a path.
inline constexpr std::string_view kOwnDataRefusal =
    "Tovra keeps its own data there; it is never removed";

}  // namespace tovra::files
