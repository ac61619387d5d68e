// Reading a stored file on Windows: only a disk file that is no folder (GetFileType,
// GetFileInformationByHandle), within the caller's limit.
#include <windows.h>

#include <algorithm>

#include "platform/stored_file.hpp"
#include "platform/windows/system_error.hpp"

namespace tovra::platform {
namespace {

using namespace stored_file_detail;

// Only the two not-found codes count as Missing; another code, such as ERROR_ACCESS_DENIED,
// becomes Unreadable. The system's own text goes along in both cases.
std::unexpected<StoredFileError> system_failure(DWORD error) {
  const auto fault = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                         ? StoredFileFault::Missing
                         : StoredFileFault::Unreadable;
  return failure(fault, windows::system_error_text(error));
}

// Sole owner of a CreateFileW handle. Copying is deleted because two owners would close the same
// handle twice.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so that is the value with
    // nothing to close.
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

std::expected<std::string, StoredFileError> read_stored_file(const std::filesystem::path& path,
                                                             std::uint64_t max_bytes) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return system_failure(::GetLastError());
  // CreateFileW opened this way refuses a folder with an access error, which would come out as
  // Unreadable, so folders are sorted out first.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return not_regular();
  // Opening a named pipe with no free instance fails at once instead of waiting.
  const Handle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return system_failure(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  // The path may name something else by the time it is opened, so the checks are made again on the
  // handle that will be read.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return not_regular();
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  // Refuses an oversized file before reading any of it. The limit is passed on to read_to_end as
  // well, since the sharing mode lets others extend the file meanwhile.
  if (size > max_bytes) return too_large(max_bytes);
  return read_to_end(
      max_bytes, [&](char* buffer, std::size_t size) -> std::expected<std::size_t, std::string> {
        DWORD read = 0;
        // ReadFile takes a 32-bit count: a 4 GiB request cast directly would become 0. Capped at 1
        // GiB, it is merely a shorter read.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!::ReadFile(file.get(), buffer, chunk, &read, nullptr))
          return std::unexpected(windows::system_error_text(::GetLastError()));
        // At the end of the file ReadFile succeeds with a count of 0, which is passed on as it is.
        return read;
      });
}

}  // namespace tovra::platform
