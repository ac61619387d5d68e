#include <sys/stat.h>
#include <sys/xattr.h>

#include <array>
#include <cerrno>

#include "platform/file_metadata.hpp"

namespace tovra::platform {

std::optional<FileMetadata> read_file_metadata(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  FileMetadata out;
  out.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  out.modified_unix = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  return out;
}

std::optional<std::uint32_t> read_file_attributes(const std::filesystem::path& path) {
  // ntfs-3g shows the Windows attribute word as a big-endian extended attribute.
  std::array<unsigned char, 4> word{};
  const ssize_t n = ::lgetxattr(path.c_str(), "system.ntfs_attrib_be", word.data(), word.size());
  if (n == static_cast<ssize_t>(word.size()))
    return (std::uint32_t{word[0]} << 24) | (std::uint32_t{word[1]} << 16) |
           (std::uint32_t{word[2]} << 8) | std::uint32_t{word[3]};
  if (n >= 0 || errno == ENODATA || errno == ENOTSUP || errno == ERANGE) return 0u;
  return std::nullopt;  // the entry itself cannot be read
}

}  // namespace tovra::platform
