#pragma once
// File-system steps that tests take the same way on every backend: links and last-write times.
#include <cstdint>
#include <filesystem>

namespace tovra::testing {

// Makes `link` a symbolic link to the file or folder `target`; false where the system cannot (a
// Windows account without the right to make links, or wine, which makes none that can be read),
// so the test can say why it stops.
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

// Sets the entry's last-write time to `unix_seconds` (before 1970 too), not following a link.
void set_last_write_time(const std::filesystem::path& path, std::int64_t unix_seconds);

// The reason a test stops where make_symlink answered false.
inline constexpr const char* kNoSymlinks = "this system cannot make symbolic links here";

}  // namespace tovra::testing
