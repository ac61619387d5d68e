/*
 * Builds the refusals as error values and gathers a file's bytes in memory through a
 * caller-supplied read function, dropping what it has when a read fails or the limit would be
 * passed.
 */
#include "platform/stored_file.hpp"

#include <array>

namespace tovra::platform::stored_file_detail {

std::unexpected<StoredFileError> failure(StoredFileFault fault, std::string message) {
  return std::unexpected(StoredFileError{fault, std::move(message)});
}

std::unexpected<StoredFileError> not_regular() {
  return failure(StoredFileFault::NotRegular, "not a regular file");
}

std::unexpected<StoredFileError> too_large(std::uint64_t max_bytes) {
  return failure(StoredFileFault::TooLarge, "larger than " + std::to_string(max_bytes) + " bytes");
}

std::expected<std::string, StoredFileError> read_to_end(
    std::uint64_t max_bytes,
    const std::function<std::expected<std::size_t, std::string>(char*, std::size_t)>& read) {
  std::string bytes;
  std::array<char, 65536> buffer;
  for (;;) {
    const auto n = read(buffer.data(), buffer.size());
    if (!n) return failure(StoredFileFault::Unreadable, n.error());
    if (*n == 0) return bytes;
    // The size held never exceeds the limit, so the subtraction cannot wrap: with a limit of 10
    // and 6 bytes held, a chunk of 5 is refused.
    if (*n > max_bytes - bytes.size()) return too_large(max_bytes);
    bytes.append(buffer.data(), *n);
  }
}

}  // namespace tovra::platform::stored_file_detail
