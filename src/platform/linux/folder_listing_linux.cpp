#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "platform/folder_listing.hpp"

namespace tovra::platform {

bool list_folder(const std::filesystem::path& folder,
                 const std::function<bool(const FolderEntry&)>& visit) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return false;
  const int fd = ::dirfd(dir.get());
  while (const dirent* item = ::readdir(dir.get())) {
    const char* name = item->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    FolderEntry entry{.name = name};
    // The listing's type spares a stat for folders and links; files need one for their size.
    if (item->d_type == DT_DIR) {
      entry.kind = FolderEntryKind::Folder;
    } else if (item->d_type == DT_LNK) {
      entry.kind = FolderEntryKind::Link;
    } else {
      struct stat info {};
      if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // unreadable: skipped
      if (S_ISDIR(info.st_mode)) {
        entry.kind = FolderEntryKind::Folder;
      } else if (S_ISLNK(info.st_mode)) {
        entry.kind = FolderEntryKind::Link;
      } else {
        entry.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
      }
    }
    if (!visit(entry)) break;
  }
  return true;
}

std::optional<std::int64_t> modification_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
}

}  // namespace tovra::platform

namespace tovra::platform {

std::optional<FolderEntryKind> entry_kind(const std::filesystem::path& path) {
  std::error_code ec;
  const auto type = std::filesystem::symlink_status(path, ec).type();
  if (ec || type == std::filesystem::file_type::not_found) return std::nullopt;
  if (type == std::filesystem::file_type::symlink) return FolderEntryKind::Link;
  if (type == std::filesystem::file_type::directory) return FolderEntryKind::Folder;
  return FolderEntryKind::File;
}

std::filesystem::path resolve_links(const std::filesystem::path& path) {
  std::error_code ec;
  auto resolved = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

std::optional<std::int64_t> last_write_unix_seconds(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

}  // namespace tovra::platform
