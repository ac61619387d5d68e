#pragma once
// Reading a stored or system file whole. Anything may stand at such a path: a FIFO would block a
// plain open for ever and a device or a huge file would be read without end. So only a regular
// file is read, it is opened without blocking, and never more than the caller's limit.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace tovra::platform {

enum class StoredFileFault {
  Missing,     // nothing at the path
  NotRegular,  // a folder, FIFO, device, socket ...
  TooLarge,    // more bytes than the caller allows
  Unreadable,  // the system refused to open or read it
};

struct StoredFileError {
  StoredFileFault fault;
  std::string message;  // "not a regular file", "larger than N bytes" or the system's text
};

std::expected<std::string, StoredFileError> read_stored_file(const std::filesystem::path& path,
                                                             std::uint64_t max_bytes);

// For the backends: the refusals, and the reading of an open file in chunks until its end, with
// the limit held while reading (files under /proc report no size). `read` fills the buffer and
// answers the bytes it read, 0 at the end, or the system's error text.
namespace stored_file_detail {
std::unexpected<StoredFileError> failure(StoredFileFault fault, std::string message);
std::unexpected<StoredFileError> not_regular();
std::unexpected<StoredFileError> too_large(std::uint64_t max_bytes);
std::expected<std::string, StoredFileError> read_to_end(
    std::uint64_t max_bytes,
    const std::function<std::expected<std::size_t, std::string>(char*, std::size_t)>& read);
}  // namespace stored_file_detail

}  // namespace tovra::platform
