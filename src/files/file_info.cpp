#include "files/file_info.hpp"

#include <array>

namespace tovra::files {
namespace {

constexpr std::string_view kRecordName = "struct FileInfo";
constexpr std::array<std::string_view, 6> kKeys = {
    "path", "name", "size", "modified", "last_modified", "classification_tags"};
enum Field : std::size_t { kPath, kName, kSize, kModified, kLastModified, kTags };
// The list's own brackets are the first level.
constexpr std::size_t kMaxDepth = 127;

template <typename T, typename Reader>
json::Result<void> assign(const json::Value& v, T& out, Reader reader) {
  auto r = reader(v);
  if (!r) return std::unexpected(r.error());
  out = std::move(*r);
  return {};
}

json::Result<std::optional<std::int64_t>> read_last_modified(const json::Value& v) {
  if (v.is_null()) return std::optional<std::int64_t>();
  auto i = json::read_i64(v);
  if (!i) return std::unexpected(i.error());
  return std::optional<std::int64_t>(*i);
}

// Reads field `field` of `out` from `v` by the rule of its key.
json::Result<void> read_field(std::size_t field, const json::Value& v, FileInfo& out) {
  switch (field) {
    case kPath:
      return assign(v, out.path, json::read_string);
    case kName:
      return assign(v, out.name, json::read_string);
    case kSize:
      return assign(v, out.size, json::read_u64);
    case kModified:
      return assign(v, out.modified, json::read_string);
    case kLastModified:
      return assign(v, out.last_modified, read_last_modified);
    default:
      return assign(v, out.classification_tags, json::read_string_list);
  }
}

json::Result<FileInfo> from_object(const json::Value& value) {
  FileInfo out;
  std::array<bool, kKeys.size()> seen{};
  for (const auto& [key, member] : value.members()) {
    std::size_t field = 0;
    while (field < kKeys.size() && kKeys[field] != key) ++field;
    if (field == kKeys.size()) continue;
    if (seen[field]) return std::unexpected(json::duplicate_field(key));
    seen[field] = true;
    if (auto r = read_field(field, member, out); !r) return std::unexpected(r.error());
  }
  for (std::size_t field : {kPath, kName, kSize, kModified, kTags})
    if (!seen[field]) return std::unexpected(json::missing_field(kKeys[field]));
  return out;
}

json::Result<FileInfo> from_array(const json::Value& value) {
  const auto& items = value.items();
  if (items.size() > kKeys.size()) return std::unexpected(std::string("trailing characters"));
  FileInfo out;
  for (std::size_t field = 0; field < kKeys.size(); ++field) {
    if (field >= items.size()) {
      // A missing optional element is skipped; the next required one is then the one missing.
      const std::size_t at = field == kLastModified ? field + 1 : field;
      return std::unexpected("invalid length " + std::to_string(at) + ", expected " +
                             std::string(kRecordName) + " with 6 elements");
    }
    if (auto r = read_field(field, items[field], out); !r) return std::unexpected(r.error());
  }
  return out;
}

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// The code unit of a "\uXXXX" escape starting at `at`, or none.
std::optional<unsigned> escape_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const auto digit = hex_digit(text[i]);
    if (!digit) return std::nullopt;
    unit = unit * 16 + *digit;
  }
  return unit;
}

bool is_high(unsigned u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low(unsigned u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Copies `text`, writing every surrogate escape that is not half of a pair as \uFFFD, and checks
// the nesting depth. Anything malformed is left for the parser to refuse.
json::Result<std::string> prepare(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      if (c == '"') {
        in_string = true;
      } else if (c == '[' || c == '{') {
        if (++depth > kMaxDepth) return std::unexpected(std::string("recursion limit exceeded"));
      } else if ((c == ']' || c == '}') && depth > 0) {
        --depth;
      }
      out += c;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const auto unit = escape_unit(text, i);
    if (!unit) {  // a two-character escape such as \" or \\, copied whole
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    if (is_high(*unit)) {
      if (const auto next = escape_unit(text, i + 6); next && is_low(*next)) {
        out.append(text.substr(i, 12));
        i += 11;
        continue;
      }
      out += "\\uFFFD";
    } else if (is_low(*unit)) {
      out += "\\uFFFD";
    } else {
      out.append(text.substr(i, 6));
    }
    i += 5;
  }
  return out;
}

}  // namespace

json::Ordered file_info_to_ordered(const FileInfo& info) {
  json::Ordered out = json::Ordered::object();
  out["path"] = info.path;
  out["name"] = info.name;
  out["size"] = info.size;
  out["modified"] = info.modified;
  out["last_modified"] = json::optional_integer(info.last_modified);
  out["classification_tags"] = info.classification_tags;
  return out;
}

std::string file_info_to_json(const FileInfo& info) {
  return json::dump_compact(file_info_to_ordered(info));
}

json::Ordered file_info_list_to_ordered(const std::vector<FileInfo>& infos) {
  json::Ordered out = json::Ordered::array();
  for (const auto& info : infos) out.push_back(file_info_to_ordered(info));
  return out;
}

json::Result<FileInfo> deserialize_file_info(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Object:
      return from_object(value);
    case json::Value::Kind::Array:
      return from_array(value);
    default:
      return std::unexpected(json::invalid_type(value, kRecordName));
  }
}

json::Result<std::vector<FileInfo>> deserialize_file_info_list(const json::Value& value) {
  if (value.kind() != json::Value::Kind::Array)
    return std::unexpected(json::invalid_type(value, "a sequence"));
  std::vector<FileInfo> out;
  out.reserve(value.items().size());
  for (const auto& item : value.items()) {
    auto info = deserialize_file_info(item);
    if (!info) return std::unexpected(info.error());
    out.push_back(std::move(*info));
  }
  return out;
}

json::Result<std::vector<FileInfo>> file_info_list_from_text(std::string_view text) {
  auto prepared = prepare(text);
  if (!prepared) return std::unexpected(prepared.error());
  auto value = json::parse(*prepared);
  if (!value) return std::unexpected(value.error());
  return deserialize_file_info_list(*value);
}

}  // namespace tovra::files
