// Leftovers of replace_file_contents: a writer ended between creating its temporary file and the
// rename leaves the file beside the target for ever, and in the program's own folders no file
// command may delete it.
#include <charconv>
#include <optional>
#include <string>

#include "platform/file_replace.hpp"
#include "platform/this_process.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::platform {
namespace {

// The writer's process id of "<name>.tmp-<pid>-<n>", none for any other name.
std::optional<std::uint32_t> writer_of(std::string_view candidate, std::string_view name) {
  const std::string prefix = std::string(name) + ".tmp-";
  if (!candidate.starts_with(prefix)) return std::nullopt;
  candidate.remove_prefix(prefix.size());
  const auto dash = candidate.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == candidate.size())
    return std::nullopt;
  std::uint32_t pid = 0;
  const auto pid_text = candidate.substr(0, dash);
  if (std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid).ptr !=
      pid_text.data() + pid_text.size())
    return std::nullopt;
  for (char c : candidate.substr(dash + 1))
    if (c < '0' || c > '9') return std::nullopt;
  return pid;
}

}  // namespace

std::size_t remove_abandoned_replacements(const std::filesystem::path& path) {
  const std::string name = utf8_from_path(path.filename());
  const auto own = current_process_id();
  std::size_t removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(path.parent_path(), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto pid = writer_of(utf8_from_path(it->path().filename()), name);
    if (!pid || *pid == own || process_may_be_running(*pid)) continue;
    // Only what a writer made: no link, no folder.
    std::error_code kind_error;
    if (it->symlink_status(kind_error).type() != std::filesystem::file_type::regular) continue;
    std::error_code remove_error;
    if (std::filesystem::remove(it->path(), remove_error)) ++removed;
  }
  return removed;
}

}  // namespace tovra::platform
