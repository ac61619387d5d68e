#pragma once
// The record of one found file or recycle-bin item, its compact JSON form, and the strict reader
// that turns the scanner's JSON back into records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace tovra::files {

struct FileInfo {
  std::string path;
  std::string name;
  std::uint64_t size = 0;
  std::string modified;                       // "%Y-%m-%d", or "Unknown" when there is no time
  std::optional<std::int64_t> last_modified;  // Unix seconds
  std::vector<std::string> classification_tags;

  bool operator==(const FileInfo&) const = default;
};

// The six keys in field order; "last_modified" is written as null when absent.
json::Ordered file_info_to_ordered(const FileInfo& info);
std::string file_info_to_json(const FileInfo& info);
// The same text as file_info_to_json, appended to `out` without building a tree.
void append_file_info_json(std::string& out, const FileInfo& info);
json::Ordered file_info_list_to_ordered(const std::vector<FileInfo>& infos);

// One record from an object (keys in any order, unknown keys skipped, a repeated key refused) or
// an array in field order.
json::Result<FileInfo> deserialize_file_info(const json::Value& value);
// An array of records; the first unreadable one refuses the whole list.
json::Result<std::vector<FileInfo>> deserialize_file_info_list(const json::Value& value);

// A text holding one JSON array of records, white space around it allowed and nothing else. A
// lone surrogate escape in a string (how a scanner writes a name that is not valid UTF-8) reads as
// U+FFFD. Nesting 128 or more levels deep is refused.
json::Result<std::vector<FileInfo>> file_info_list_from_text(std::string_view text);

// The same list read while its text arrives, so that the text is never held whole, as long as it
// is in the form our scanner writes (compact, the six keys in field order, whole numbers, no
// surrogate escapes); file_info_list_from_text reads any other form.
class FileInfoListStream {
 public:
  // `expected` records are made room for at once.
  explicit FileInfoListStream(std::size_t expected = 0);
  // Reads on in `text`, which continues the text after the bytes taken before, up to the end of
  // its last whole record. Answers how many bytes it took, or none when the text is not in the
  // form (nothing of it is taken then).
  std::optional<std::size_t> take(std::string_view text);
  // The list, `rest` being the end of the text: none when it is not in the form (nothing of it
  // is taken then).
  std::optional<std::vector<FileInfo>> finish(std::string_view rest);
  // What was taken, written again: followed by the text not taken, it reads as the original.
  std::string taken_text() const;
  // How many records were taken.
  std::size_t size() const { return files_.size(); }

 private:
  std::vector<FileInfo> files_;
  bool opened_ = false;  // the "[" was taken
};

}  // namespace tovra::files
