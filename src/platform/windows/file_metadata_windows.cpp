// Directory-listing facts on Windows (GetFileAttributesExW): not written yet.
#include "platform/file_metadata.hpp"

namespace tovra::platform {

std::optional<FileMetadata> read_file_metadata(const std::filesystem::path&) {
  return std::nullopt;
}

std::optional<std::uint32_t> read_file_attributes(const std::filesystem::path&) {
  return std::nullopt;
}

}  // namespace tovra::platform
