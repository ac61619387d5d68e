// The recycle bin on this backend: the freedesktop trash. Items of the home volume go to the home
// trash; items of another volume go to that volume's ".Trash-<uid>" folder. The .trashinfo record
// is written before the item moves, so an interrupted move never loses where it came from.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/clock.hpp"
#include "core/text.hpp"
#include "platform/known_folders.hpp"
#include "platform/recycle_bin.hpp"

namespace tovra::platform {
namespace fs = std::filesystem;

namespace {

// A name and its ".trashinfo" must fit the usual 255-byte limit of a file name.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr int kMaxNameAttempts = 10000;

std::string errno_text(int error) {
  return std::error_code(error, std::system_category()).message();
}

std::optional<fs::path> home_trash() {
  const auto data = local_app_data_folder();
  if (!data) return std::nullopt;
  return *data / "Trash";
}

// Creates `folder` with mode 0700 when missing; an existing one must be a real folder.
std::expected<void, std::string> private_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return std::unexpected(errno_text(errno));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(folder.string() + " is not a folder");
  return {};
}

std::expected<void, std::string> trash_folders(const fs::path& trash) {
  for (const auto& folder : {trash, trash / "files", trash / "info"})
    if (auto made = private_folder(folder); !made) return made;
  return {};
}

std::expected<fs::path, std::string> home_trash_ready() {
  const auto trash = home_trash();
  if (!trash) return std::unexpected(std::string("no home folder for the trash"));
  std::error_code ec;
  fs::create_directories(trash->parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  if (auto made = trash_folders(*trash); !made) return std::unexpected(made.error());
  return *trash;
}

std::optional<dev_t> device_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

// The top folder of the volume that holds `folder` (a canonical path on `device`).
fs::path volume_top(fs::path folder, dev_t device) {
  while (folder.has_relative_path()) {
    const fs::path up = folder.parent_path();
    if (device_of(up) != device) break;
    folder = up;
  }
  return folder;
}

// "<top>/.Trash-<uid>", created when missing; it must be a real folder of this user.
std::expected<fs::path, std::string> volume_trash_ready(const fs::path& top) {
  const fs::path trash = top / (".Trash-" + std::to_string(::getuid()));
  if (::mkdir(trash.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected("no trash folder on its volume (" + errno_text(errno) + ")");
  struct stat st {};
  if (::lstat(trash.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return std::unexpected("no trash folder on its volume (" + trash.string() +
                           " is not this user's folder)");
  if (auto made = trash_folders(trash); !made) return std::unexpected(made.error());
  return trash;
}

// Cuts `name` to `limit` bytes without splitting a UTF-8 sequence.
std::string cut_to(std::string name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

// The n-th name tried for an item: its own name, then "<name>.2", "<name>.3", ...
std::string candidate_name(const std::string& base, int n) {
  const std::string suffix = n == 1 ? "" : "." + std::to_string(n);
  return cut_to(base, kMaxNameBytes - kInfoSuffix.size() - suffix.size()) + suffix;
}

// Creates the record exclusively; EEXIST means the name is taken.
int write_record(const fs::path& record, const std::string& text) {
  const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  std::size_t written = 0;
  int error = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ::unlink(record.c_str());
  return error;
}

// Renames without ever replacing what is at `to`; EEXIST when something is there.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: check, then rename.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// True when `path` is `folder` or lies inside it, step by step; both resolved.
bool is_within(const fs::path& path, const fs::path& folder) {
  auto step = path.begin();
  for (const auto& part : folder) {
    if (part.empty()) continue;  // a trailing separator
    if (step == path.end() || *step != part) return false;
    ++step;
  }
  return true;
}

std::string deletion_date() {
  const auto now = core::clock().local_now();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return text;
}

}  // namespace

std::vector<RecycleBinItem> list_recycle_bin() {
  const auto trash = home_trash();
  if (!trash) return {};
  return list_freedesktop_trash(*trash);
}

std::optional<fs::path> recycle_bin_item_record(const fs::path& entry) {
  const auto trash = home_trash();
  if (!trash) return std::nullopt;
  return freedesktop_trash_item_record(entry, *trash);
}

std::expected<void, std::string> remove_single_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(errno_text(errno));
  return {};
}

std::expected<void, std::string> remove_folder_tree(const fs::path& path) {
  // The standard removal unlinks links without following them.
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::expected<void, std::string> move_to_recycle_bin(const fs::path& path) {
  if (!path.is_absolute()) return std::unexpected(std::string("not an absolute path"));
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path item(text);
  const fs::path name = item.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(std::string("not a file or folder that can be moved to the trash"));

  struct stat st {};
  if (::lstat(item.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
  std::error_code ec;
  const fs::path parent = fs::canonical(item.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  const auto device = device_of(parent);
  if (!device) return std::unexpected(errno_text(errno));

  auto trash = home_trash_ready();
  if (!trash) return std::unexpected(trash.error());
  // The home trash takes absolute paths; a volume's own trash records them from its top.
  std::string original = (parent / name).string();
  if (device_of(*trash) != device) {
    const fs::path top = volume_top(parent, *device);
    trash = volume_trash_ready(top);
    if (!trash) return std::unexpected(trash.error());
    original = (parent / name).lexically_relative(top).string();
  }

  // Moving an item of the trash again would rename it there and orphan its record.
  std::error_code trash_ec;
  const fs::path trash_folder = fs::canonical(*trash, trash_ec);
  if (!trash_ec && is_within(parent / name, trash_folder))
    return std::unexpected(std::string("already in the recycle bin"));

  const std::string record_text = trash_info_text(original, deletion_date());
  const std::string base = text::decode_utf8_lossy(name.string());
  for (int n = 1; n <= kMaxNameAttempts; ++n) {
    const std::string candidate = candidate_name(base, n);
    const fs::path record = *trash / "info" / (candidate + std::string(kInfoSuffix));
    const int record_error = write_record(record, record_text);
    if (record_error == EEXIST) continue;
    if (record_error != 0) return std::unexpected(errno_text(record_error));
    const int move_error = rename_no_replace(item, *trash / "files" / candidate);
    if (move_error == 0) return {};
    ::unlink(record.c_str());
    if (move_error != EEXIST) return std::unexpected(errno_text(move_error));
  }
  return std::unexpected(std::string("no free name in the trash"));
}

}  // namespace tovra::platform
