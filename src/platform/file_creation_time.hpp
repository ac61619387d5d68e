#pragma once
// When a file or folder was created.
#include <chrono>
#include <filesystem>
#include <optional>

namespace tovra::platform {

// The creation time of `path` (links followed), as Unix time. Where the file system keeps no
// creation time, the last modification stands in for it. Nothing when the path cannot be read.
std::optional<std::chrono::sys_seconds> file_creation_time(const std::filesystem::path& path);

}  // namespace tovra::platform
