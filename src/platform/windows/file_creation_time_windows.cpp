// File creation times on Windows (GetFileAttributesExW): not written yet.
#include "platform/file_creation_time.hpp"

namespace tovra::platform {

std::optional<std::chrono::sys_seconds> file_creation_time(const std::filesystem::path&) {
  return std::nullopt;
}

}  // namespace tovra::platform
