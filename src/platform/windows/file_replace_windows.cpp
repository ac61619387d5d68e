// Lock files and whole-file replacement on Windows (LockFileEx, ReplaceFileW): not written yet.
#include "platform/file_replace.hpp"
#include "platform/windows/not_available.hpp"

namespace tovra::platform {

struct ExclusiveFileLock::Handle {};

ExclusiveFileLock::ExclusiveFileLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&&) noexcept = default;
ExclusiveFileLock::~ExclusiveFileLock() = default;

std::expected<ExclusiveFileLock, std::string> ExclusiveFileLock::acquire(
    const std::filesystem::path&) {
  return std::unexpected(windows::not_available());
}

std::expected<void, std::string> replace_file_contents(const std::filesystem::path&,
                                                       std::string_view) {
  return std::unexpected(windows::not_available());
}

}  // namespace tovra::platform
