// Directory-listing facts on Windows, read without following a link (GetFileAttributesExW).
#include <windows.h>

#include "platform/file_metadata.hpp"
#include "platform/windows/file_time.hpp"

namespace tovra::platform {

std::optional<FileMetadata> read_file_metadata(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  FileMetadata out;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined;
  // high 1 and low 0 give 4294967296 bytes.
  out.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  out.modified_unix = windows::unix_seconds_from_file_time(windows::file_time_value(
      data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime));
  return out;
}

std::optional<std::uint32_t> read_file_attributes(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // The failure value has all bits set, so without this test it would pass for a file with every
  // attribute.
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return static_cast<std::uint32_t>(attributes);
}

}  // namespace tovra::platform
