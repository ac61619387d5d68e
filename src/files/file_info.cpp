#include "files/file_info.hpp"

#include <array>
#include <charconv>
#include <limits>

#include "core/text.hpp"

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

// Reads the form our scanner writes, without building a tree: a compact array of objects with the
// six keys in field order, whole numbers, and strings without surrogate escapes. Whatever it does
// not know gives none, and the full reader decides; what it reads, the full reader reads alike.
class ScannerFormReader {
 public:
  explicit ScannerFormReader(std::string_view text) : text_(text) {}

  // The whole list, white space around it allowed and nothing else.
  std::optional<std::vector<FileInfo>> list() {
    std::vector<FileInfo> out;
    // No record is shorter than this, so the list never moves as it grows; the room reserved and
    // not used is never touched.
    constexpr std::size_t kShortestRecord = 88;
    out.reserve(text_.size() / kShortestRecord + 1);
    if (!open() || !whole_records(out) || !close()) return std::nullopt;
    return out;
  }

  // The opening "[", white space before it allowed.
  bool open() {
    skip_white_space();
    return eat("[");
  }

  // Reads records into `out`, which holds those of the list read before, while they are whole:
  // stops before the list's "]" or before a record the end of the text cuts short. False when the
  // text is not in the form.
  bool whole_records(std::vector<FileInfo>& out) {
    for (;;) {
      const std::size_t start = at_;
      const std::size_t before = out.size();
      if (at_ == text_.size() || text_[at_] == ']') return true;
      ran_out_ = false;
      if ((before == 0 || eat(",")) && record(out.emplace_back())) continue;
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
      at_ = start;
      return ran_out_;
    }
  }

  // The closing "]" and white space after it, up to the end of the text.
  bool close() {
    if (!eat("]")) return false;
    skip_white_space();
    return at_ == text_.size();
  }

  std::size_t position() const { return at_; }

 private:
  bool record(FileInfo& out) {
    if (!eat(R"({"path":)") || !string(out.path) || !eat(R"(,"name":)") || !string(out.name) ||
        !eat(R"(,"size":)") || !whole_number(out.size) || !eat(R"(,"modified":)") ||
        !string(out.modified) || !eat(R"(,"last_modified":)"))
      return false;
    if (!eat("null")) {
      std::int64_t seconds = 0;
      if (!signed_number(seconds)) return false;
      out.last_modified = seconds;
    }
    if (!eat(R"(,"classification_tags":[)")) return false;
    if (!eat("]")) {
      do {
        if (!string(out.classification_tags.emplace_back())) return false;
      } while (eat(","));
      if (!eat("]")) return false;
    }
    return eat("}");
  }

  bool string(std::string& out) {
    if (!eat("\"")) return false;
    bool high = false;
    while (at_ < text_.size()) {
      const std::size_t run = at_;
      while (at_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        high |= c >= 0x80;
        ++at_;
      }
      out.append(text_.substr(run, at_ - run));
      if (at_ == text_.size()) break;
      if (static_cast<unsigned char>(text_[at_]) < 0x20) return false;
      if (text_[at_++] == '"') return !high || text::is_valid_utf8(out);
      if (!escape(out)) return false;
    }
    ran_out_ = true;
    return false;
  }

  // After a backslash.
  bool escape(std::string& out) {
    if (at_ >= text_.size()) {
      ran_out_ = true;
      return false;
    }
    const char c = text_[at_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    if (at_ + 4 > text_.size()) {
      ran_out_ = true;
      return false;
    }
    const auto unit = escape_unit(text_, at_ - 2);
    // A surrogate, even half of a pair, is the full reader's to mend.
    if (!unit || (*unit >= 0xD800 && *unit <= 0xDFFF)) return false;
    at_ += 4;
    if (*unit < 0x80) {
      out += static_cast<char>(*unit);
    } else if (*unit < 0x800) {
      out += static_cast<char>(0xC0 | (*unit >> 6));
      out += static_cast<char>(0x80 | (*unit & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (*unit >> 12));
      out += static_cast<char>(0x80 | ((*unit >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (*unit & 0x3F));
    }
    return true;
  }

  // Digits without a needless leading zero, up to 2^64 - 1, and no fraction or exponent.
  bool whole_number(std::uint64_t& out) {
    const std::size_t first = at_;
    std::uint64_t value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
      value = value * 10 + digit;
      ++at_;
    }
    const std::size_t digits = at_ - first;
    if (digits == 0 && at_ == text_.size()) ran_out_ = true;
    if (digits == 0 || (digits > 1 && text_[first] == '0')) return false;
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E'))
      return false;
    out = value;
    return true;
  }

  bool signed_number(std::int64_t& out) {
    const bool negative = eat("-");
    std::uint64_t magnitude = 0;
    if (!whole_number(magnitude)) return false;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
      if (magnitude == 0 || magnitude > kMax + 1) return false;
      out = magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
    } else {
      if (magnitude > kMax) return false;
      out = static_cast<std::int64_t>(magnitude);
    }
    return true;
  }

  bool eat(std::string_view literal) {
    const auto rest = text_.substr(at_);
    if (!rest.starts_with(literal)) {
      if (rest.size() < literal.size() && literal.starts_with(rest)) ran_out_ = true;
      return false;
    }
    at_ += literal.size();
    return true;
  }

  void skip_white_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  bool ran_out_ = false;  // a check failed only for want of text
};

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
  std::string out;
  append_file_info_json(out, info);
  return out;
}

void append_file_info_json(std::string& out, const FileInfo& info) {
  // Numbers go in through a buffer on the stack: a big scan writes hundreds of thousands.
  const auto append_integer = [&out](auto value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  };
  out += R"({"path":)";
  json::append_string(out, info.path);
  out += R"(,"name":)";
  json::append_string(out, info.name);
  out += R"(,"size":)";
  append_integer(info.size);
  out += R"(,"modified":)";
  json::append_string(out, info.modified);
  out += R"(,"last_modified":)";
  if (info.last_modified)
    append_integer(*info.last_modified);
  else
    out += "null";
  out += R"(,"classification_tags":[)";
  for (std::size_t i = 0; i < info.classification_tags.size(); ++i) {
    if (i > 0) out += ',';
    json::append_string(out, info.classification_tags[i]);
  }
  out += "]}";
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

FileInfoListStream::FileInfoListStream(std::size_t expected) {
  files_.reserve(expected);
}

std::optional<std::size_t> FileInfoListStream::take(std::string_view text) {
  ScannerFormReader reader(text);
  if (!opened_ && !reader.open()) {
    // Nothing but white space yet, or something that is no list.
    if (text.find_first_not_of(" \t\n\r") == std::string_view::npos) return text.size();
    return std::nullopt;
  }
  if (!reader.whole_records(files_)) return std::nullopt;
  opened_ = true;
  return reader.position();
}

std::optional<std::vector<FileInfo>> FileInfoListStream::finish(std::string_view rest) {
  const std::size_t before = files_.size();
  ScannerFormReader reader(rest);
  if ((opened_ || reader.open()) && reader.whole_records(files_) && reader.close())
    return std::move(files_);
  files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(before), files_.end());
  return std::nullopt;
}

std::string FileInfoListStream::taken_text() const {
  if (!opened_) return {};
  std::string out = "[";
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (i > 0) out += ',';
    append_file_info_json(out, files_[i]);
  }
  return out;
}

json::Result<std::vector<FileInfo>> file_info_list_from_text(std::string_view text) {
  if (auto files = ScannerFormReader(text).list()) return std::move(*files);
  auto prepared = prepare(text);
  if (!prepared) return std::unexpected(prepared.error());
  auto value = json::parse(*prepared);
  if (!value) return std::unexpected(value.error());
  return deserialize_file_info_list(*value);
}

}  // namespace tovra::files
