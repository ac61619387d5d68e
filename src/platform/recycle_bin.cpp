// The two recycle-bin layouts, read with portable file-system calls so that tests can build either
// one in a temporary folder.
#include "platform/recycle_bin.hpp"

#include <chrono>
#include <iterator>

#include "platform/folder_listing.hpp"
#include "platform/stored_file.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::platform {
namespace fs = std::filesystem;

namespace {

// Information records are a few hundred bytes and .trashinfo files a few lines; nothing sane
// comes near this.
constexpr std::size_t kMaxRecordBytes = 1 << 20;
constexpr std::size_t kUtf16FieldOffset = 28;

std::optional<std::string> read_small_file(const fs::path& path) {
  auto bytes = read_stored_file(path, kMaxRecordBytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// Whole seconds since 1970 of the entry's last write, following links; none before 1970.
std::optional<std::int64_t> last_write_unix(const fs::path& entry) {
  const auto seconds = last_write_unix_seconds(entry);
  if (!seconds || *seconds < 0) return std::nullopt;
  return seconds;
}

// A folder by the bin's rule: a directory that is not itself a link.
bool is_real_folder(const fs::path& entry) {
  return entry_kind(entry) == FolderEntryKind::Folder;
}

std::uint64_t entry_size(const fs::path& entry, bool folder) {
  if (folder) return folder_tree_size(entry);
  std::error_code ec;
  const auto length = fs::file_size(entry, ec);
  return ec ? 0 : length;
}

// Strict UTF-16 to UTF-8; none when a surrogate is not half of a pair.
std::optional<std::string> utf8_from_utf16(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
        return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return std::nullopt;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string after_last(std::string_view text, char separator) {
  const auto at = text.rfind(separator);
  return std::string(at == std::string_view::npos ? text : text.substr(at + 1));
}

// The former name in a Windows information record; none when it is missing, short or undecodable.
std::optional<std::string> windows_record_name(const fs::path& record) {
  const auto bytes = read_small_file(record);
  if (!bytes || bytes->size() < kUtf16FieldOffset) return std::nullopt;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  const auto units =
      read_utf16_field({data + kUtf16FieldOffset, bytes->size() - kUtf16FieldOffset});
  const auto text = utf8_from_utf16(units);
  if (!text) return std::nullopt;
  return after_last(*text, '\\');
}

std::optional<std::string> trash_record_name(const fs::path& record) {
  const auto bytes = read_small_file(record);
  if (!bytes) return std::nullopt;
  const auto original = trash_info_original_path(*bytes);
  if (!original) return std::nullopt;
  return after_last(*original, '/');
}

// Lists the entries of `folder` that `take` accepts (by their raw name), each with the name its
// record gives.
template <typename Take, typename RecordName>
std::vector<RecycleBinItem> list_items(const fs::path& folder, Take take, RecordName record_name) {
  std::vector<RecycleBinItem> items;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    const std::string raw = utf8_from_path(entry.filename());
    if (!take(raw)) continue;
    std::error_code stat_error;
    (void)fs::status(entry, stat_error);
    if (stat_error) continue;
    RecycleBinItem item;
    item.entry = entry;
    item.original_name = record_name(raw).value_or(raw);
    item.size = entry_size(entry, is_real_folder(entry));
    item.last_write_unix = last_write_unix(entry);
    items.push_back(std::move(item));
  }
  return items;
}

bool is_separator(char c) {
  return c == '/' || c == static_cast<char>(fs::path::preferred_separator);
}

// The entry's name when `entry` lies directly in `folder`: no "." or ".." step anywhere, trailing
// separators ignored, compared as written so that no link decides where it lies.
std::optional<std::string> direct_child_name(const fs::path& entry, const fs::path& folder) {
  std::string text = utf8_from_path(entry);
  while (text.size() > 1 && is_separator(text.back())) text.pop_back();
  const fs::path trimmed = path_from_utf8(text);
  if (!trimmed.is_absolute()) return std::nullopt;
  for (const auto& step : trimmed)
    if (step == "." || step == "..") return std::nullopt;
  const std::string name = utf8_from_path(trimmed.filename());
  if (name.empty()) return std::nullopt;
  if (trimmed.parent_path().lexically_normal() != folder.lexically_normal()) return std::nullopt;
  return name;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' ||
                       c == '~' || c == '/';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace

std::u16string read_utf16_field(std::span<const std::uint8_t> bytes_from_28) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes_from_28.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes_from_28[i] | (bytes_from_28[i + 1] << 8));
    if (unit == 0) break;
    units += unit;
  }
  return units;
}

std::uint64_t folder_tree_size(const fs::path& folder) {
  std::uint64_t total = 0;
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path current = std::move(pending.back());
    pending.pop_back();
    // The listing tells links apart on every backend; they are neither entered nor counted.
    list_folder(current, [&](const FolderEntry& entry) {
      if (entry.kind == FolderEntryKind::Folder)
        pending.push_back(current / path_from_utf8(entry.name));
      else if (entry.kind == FolderEntryKind::File)
        total += entry.size;
      return true;
    });
  }
  return total;
}

std::vector<RecycleBinItem> list_windows_recycle_bin(const fs::path& root,
                                                     std::string_view user_folder) {
  if (user_folder.empty() || user_folder == "." || user_folder == ".." ||
      user_folder.find_first_of("/\\") != std::string_view::npos)
    return {};
  std::error_code ec;
  if (!fs::exists(fs::status(root, ec)) || ec) return {};
  const fs::path folder = root / path_from_utf8(user_folder);
  if (!is_real_folder(folder)) return {};
  return list_items(
      folder, [](const std::string& raw) { return raw.starts_with("$R"); },
      [&](const std::string& raw) {
        return windows_record_name(folder / path_from_utf8("$I" + raw.substr(2)));
      });
}

std::optional<fs::path> windows_recycle_bin_item_record(const fs::path& entry,
                                                        const fs::path& user_bin_folder) {
  const auto name = direct_child_name(entry, user_bin_folder);
  if (!name || !name->starts_with("$R")) return std::nullopt;
  return user_bin_folder / ("$I" + name->substr(2));
}

std::vector<RecycleBinItem> list_freedesktop_trash(const fs::path& trash) {
  const fs::path info = trash / "info";
  return list_items(
      trash / "files", [](const std::string&) { return true; },
      [&](const std::string& raw) { return trash_record_name(info / (raw + ".trashinfo")); });
}

std::optional<fs::path> freedesktop_trash_item_record(const fs::path& entry,
                                                      const fs::path& trash) {
  const auto name = direct_child_name(entry, trash / "files");
  if (!name) return std::nullopt;
  return trash / "info" / (*name + ".trashinfo");
}

std::optional<std::string> trash_info_original_path(std::string_view trashinfo) {
  bool in_group = false;
  while (!trashinfo.empty()) {
    const auto end = trashinfo.find('\n');
    std::string_view line = trashinfo.substr(0, end);
    trashinfo = end == std::string_view::npos ? std::string_view() : trashinfo.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('[')) {
      in_group = line == "[Trash Info]";
    } else if (in_group && line.starts_with("Path=")) {
      return percent_decode(line.substr(5));
    }
  }
  return std::nullopt;
}

std::string trash_info_text(std::string_view original, std::string_view deletion_date) {
  return "[Trash Info]\nPath=" + percent_encode(original) +
         "\nDeletionDate=" + std::string(deletion_date) + "\n";
}

}  // namespace tovra::platform
