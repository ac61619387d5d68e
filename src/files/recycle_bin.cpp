#include "files/recycle_bin.hpp"

#include <chrono>

#include "core/clock.hpp"
#include "core/text.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::files {

FileInfo recycle_bin_item_to_file_info(const platform::RecycleBinItem& item) {
  FileInfo info;
  info.path = text::decode_utf8_lossy(platform::utf8_from_path(item.entry));
  info.name = text::decode_utf8_lossy(item.original_name);
  info.size = item.size;
  info.last_modified = item.last_write_unix;
  if (item.last_write_unix) {
    // The calendar date in UTC, whatever the local time zone.
    const std::chrono::sys_seconds at{std::chrono::seconds(*item.last_write_unix)};
    info.modified = core::format_date(std::chrono::floor<std::chrono::days>(at));
  } else {
    info.modified = "Unknown";
  }
  return info;
}

std::vector<FileInfo> list_recycle_bin_items() {
  std::vector<FileInfo> infos;
  for (const auto& item : platform::list_recycle_bin())
    infos.push_back(recycle_bin_item_to_file_info(item));
  return infos;
}

}  // namespace tovra::files
