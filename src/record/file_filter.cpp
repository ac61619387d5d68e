/*
 * Builds and reads the filter that says which folders to walk and how large and old a file must
 * be. Reading runs in two steps: file_filter_from_json fills a FileFilterRaw whose absent fields
 * stay empty, then file_filter_from_raw lays the given fields over the defaults. Those defaults
 * come from the system's folders at the time of the call, so the same JSON without "folders" can
 * give different lists on different machines. Writing uses only the current keys.
 */
#include "record/file_filter.hpp"

#include <array>

#include "core/saturating.hpp"
#include "core/text.hpp"
#include "platform/known_folders.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::record {
namespace {

std::string path_text(const std::filesystem::path& p) {
  return text::decode_utf8_lossy(platform::utf8_from_path(p));
}

}  // namespace

std::uint64_t FileFilter::min_size_bytes() const {
  return core::saturating_mul(min_size_kb, 1024);
}

std::uint64_t FileFilter::min_age_seconds() const {
  return core::saturating_mul(min_age_days, 86400);
}

FileFilter file_filter_default() {
  // The same folders the cleaning scans walk, localised names included.
  using platform::UserFolder;
  return file_filter_default_for(
      {platform::user_folder(UserFolder::Downloads), platform::user_folder(UserFolder::Desktop),
       platform::user_folder(UserFolder::Documents)},
      platform::temp_folder());
}

FileFilter file_filter_default_for(
    const std::vector<std::optional<std::filesystem::path>>& user_folders,
    const std::optional<std::filesystem::path>& temp) {
  FileFilter filter;
  for (const auto& folder : user_folders)
    if (folder) filter.folders.push_back(path_text(*folder));
  // Without a temp folder the list simply ends with the profile folders.
  if (temp) filter.folders.push_back(path_text(*temp));
  return filter;
}

FileFilter file_filter_from_raw(const FileFilterRaw& raw) {
  // The defaults are built first, so the system folders are looked up even when raw.folders
  // replaces them. An empty list that is given also replaces them and leaves no folders.
  FileFilter out = file_filter_default();
  if (raw.folders) out.folders = *raw.folders;
  // The KB key wins when both sizes are given: min_size_kb 5 with min_size_mb 1 gives 5. With
  // min_size_mb 10 alone the result is 10240, and a huge MB value stops at the 64-bit maximum
  // instead of wrapping to a small threshold.
  if (raw.min_size_kb) {
    out.min_size_kb = *raw.min_size_kb;
  } else if (raw.min_size_mb) {
    out.min_size_kb = core::saturating_mul(*raw.min_size_mb, 1024);
  }
  if (raw.min_age_days) out.min_age_days = *raw.min_age_days;
  return out;
}

json::Ordered file_filter_to_json(const FileFilter& filter) {
  json::Ordered out = json::Ordered::object();
  out["folders"] = filter.folders;
  out["min_size_kb"] = filter.min_size_kb;
  out["min_age_days"] = filter.min_age_days;
  return out;
}

json::Result<FileFilter> file_filter_from_json(const json::Value& v, json::Duplicates duplicates) {
  // null counts as absent.
  constexpr auto kNullIsAbsent = json::Presence::NullIsAbsent;
  static const auto kFields = std::array{
      json::field("folders", &FileFilterRaw::folders, json::read_string_list, kNullIsAbsent),
      json::field("min_size_kb", &FileFilterRaw::min_size_kb, json::read_u64, kNullIsAbsent),
      json::field("min_size_mb", &FileFilterRaw::min_size_mb, json::read_u64, kNullIsAbsent),
      json::field("min_age_days", &FileFilterRaw::min_age_days, json::read_u64, kNullIsAbsent),
  };
  auto raw = json::read_fields(v, "struct Raw", kFields, 0, duplicates);
  if (!raw) return std::unexpected(raw.error());
  return file_filter_from_raw(*raw);
}

}  // namespace tovra::record
