/*
 * Parses JSON text into a tree of Values that keeps member order, duplicate keys and the spelling
 * of numbers, reads such trees into typed fields with descriptive errors, and writes Ordered trees
 * back as text. Parsing feeds parser events to TreeBuilder, which assembles the tree on a stack. A
 * record is then read in two steps: read_record matches members to the shape's keys, and the read
 * functions check and convert each value. The matched fields point into the Value tree, so that
 * tree must outlive them and stay unchanged. Conversion to and from Ordered links the reading side
 * to the writing side.
 */
#include "core/json.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace tovra::json {

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.bool_ = b;
  return v;
}
Value Value::integer(std::int64_t i) {
  // Non-negative numbers are stored as Unsigned, so Kind::Integer means a negative number.
  // read_u64 relies on this when it refuses that kind without looking at the value.
  if (i >= 0) return unsigned_integer(static_cast<std::uint64_t>(i));
  Value v;
  v.kind_ = Kind::Integer;
  v.int_ = i;
  v.text_ = std::to_string(i);
  return v;
}
Value Value::unsigned_integer(std::uint64_t u) {
  Value v;
  v.kind_ = Kind::Unsigned;
  v.uint_ = u;
  v.text_ = std::to_string(u);
  return v;
}
// `text` is the number's spelling, kept beside the double because the readers use it to tell an
// oversized integer from a real fraction.
Value Value::floating(double d, std::string text) {
  Value v;
  v.kind_ = Kind::Float;
  v.double_ = d;
  v.text_ = std::move(text);
  return v;
}
Value Value::string(std::string s) {
  Value v;
  v.kind_ = Kind::String;
  v.text_ = std::move(s);
  return v;
}
Value Value::array(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::Array;
  v.items_ = std::move(items);
  return v;
}
Value Value::object(std::vector<Member> members) {
  Value v;
  v.kind_ = Kind::Object;
  v.members_ = std::move(members);
  return v;
}

// Converts 64-bit integers with rounding once they pass 2^53: 9007199254740993 becomes
// 9007199254740992. For a value that is not a number the result means nothing, so check is_number
// first, as read_f64 does.
double Value::as_double() const {
  switch (kind_) {
    case Kind::Integer:
      return static_cast<double>(int_);
    case Kind::Unsigned:
      return static_cast<double>(uint_);
    default:
      return double_;
  }
}

// Scans to the end instead of stopping at the first match, so the last of several duplicate keys
// wins, as it does in to_ordered. The result points into this value, and is null when the key is
// absent.
const Value* Value::find(std::string_view key) const {
  const Value* found = nullptr;
  for (const auto& [k, v] : members_) {
    if (k == key) found = &v;
  }
  return found;
}

// Supplies the "found" half of the error messages. Scalars show their content, while arrays and
// objects are only named, which keeps messages short for large input.
std::string Value::describe() const {
  switch (kind_) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return bool_ ? "boolean `true`" : "boolean `false`";
    case Kind::Integer:
    case Kind::Unsigned:
      return "integer `" + text_ + "`";
    case Kind::Float:
      return "floating point `" + text_ + "`";
    case Kind::String:
      return "string \"" + text_ + "\"";
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
  }
  return "value";
}

namespace {

// Builds a Value tree from nlohmann's SAX events, keeping duplicate members.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  // The event methods return true to let the parser go on and false to stop it. Scalars go
  // straight to put, which attaches them to the innermost open container.
  bool null() { return put(Value::null()); }
  bool boolean(bool b) { return put(Value::boolean(b)); }
  bool number_integer(number_integer_t i) { return put(Value::integer(i)); }
  bool number_unsigned(number_unsigned_t u) { return put(Value::unsigned_integer(u)); }
  // The parser also reports integers too large for 64 bits here, as a rounded double with their
  // original digits. Keeping `s` lets the integer readers report them as out of range rather than
  // as the wrong type.
  bool number_float(number_float_t d, const string_t& s) { return put(Value::floating(d, s)); }
  bool string(string_t& s) { return put(Value::string(std::move(s))); }
  // JSON text has no binary values, so this event is refused.
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) {
    // Depth is checked before the container is opened, so refused input never grows the stack
    // beyond the limit.
    if (too_deep()) return false;
    stack_.push_back(Value::object());
    return true;
  }
  bool key(string_t& k) {
    // Keys wait on a stack of their own because a value may be an object with keys itself. In
    // {"a":{"b":1}} both "a" and "b" are waiting when 1 arrives; 1 takes "b", and the closed inner
    // object then takes "a".
    pending_keys_.push_back(std::move(k));
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    if (too_deep()) return false;
    stack_.push_back(Value::array());
    return true;
  }
  bool end_array() { return close(); }
  // Keeps the parser's message for parse to return. A depth refusal does not come through here;
  // too_deep sets its own message.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = ex.what();
    // Drop nlohmann's "[json.exception.parse_error.101] " prefix.
    if (auto pos = error_.find("] ");
        error_.starts_with("[json.exception") && pos != std::string::npos)
      error_ = error_.substr(pos + 2);
    return false;
  }

  Value take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  bool put(Value v) {
    // With no container open, the value is the whole document.
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Value& parent = stack_.back();
    if (parent.kind() == Value::Kind::Array) {
      parent.items().push_back(std::move(v));
    } else {
      // Appended without looking for an equal key, which is how duplicates survive for read_record
      // to judge.
      parent.members().emplace_back(std::move(pending_keys_.back()), std::move(v));
      pending_keys_.pop_back();
    }
    return true;
  }
  bool too_deep() {
    // The stack holds one entry for each open container. With a limit of 2, [[1]] is accepted and
    // the third bracket of [[[1]]] is refused; with 0, only a bare scalar passes.
    if (stack_.size() < max_depth_) return false;
    error_ = "JSON nested more than " + std::to_string(max_depth_) + " levels deep";
    return true;
  }
  bool close() {
    // The finished container is taken off the stack before put runs, so that put sees its parent
    // on top, or an empty stack when this was the root.
    Value done = std::move(stack_.back());
    stack_.pop_back();
    return put(std::move(done));
  }

  std::size_t max_depth_;
  std::vector<Value> stack_;
  std::vector<std::string> pending_keys_;
  Value root_;
  std::string error_;
};

// Tells an integer that overflowed into a double from a true floating-point number by its
// spelling: "18446744073709551616" counts as an integer, "1e3" and "3.0" do not.
bool looks_like_integer(const std::string& text) {
  return text.find_first_of(".eE") == std::string::npos;
}

// For a value of the right kind but out of range; invalid_type is for the wrong kind.
Error invalid_value(const Value& found, std::string_view expected) {
  return "invalid value: " + found.describe() + ", expected " + std::string(expected);
}

}  // namespace

std::expected<Value, std::string> parse(std::string_view text) {
  return parse(text, kMaxDepth);
}

// Gives back either the whole tree or a message, never a partial tree. The text must hold exactly
// one JSON value: empty input and trailing text are errors. Exceptions from the parser become
// error results too.
std::expected<Value, std::string> parse(std::string_view text, std::size_t max_depth) {
  TreeBuilder builder(max_depth);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& ex) {
    return std::unexpected(std::string(ex.what()));
  }
  // The fallback text covers a stop for which no message was recorded.
  if (!ok) return std::unexpected(builder.error().empty() ? "malformed JSON" : builder.error());
  return builder.take();
}

std::expected<Ordered, std::string> parse_ordered(std::string_view text, std::size_t max_depth) {
  // Goes through the Value tree so that the depth limit applies here as well, before the recursive
  // conversion starts.
  auto value = parse(text, max_depth);
  if (!value) return std::unexpected(value.error());
  return to_ordered(*value);
}

// Recurses once per nesting level, so the depth of the tree bounds the stack it uses. Trees from
// parse are already limited.
Ordered to_ordered(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
      return nullptr;
    case Value::Kind::Bool:
      return value.as_bool();
    case Value::Kind::Integer:
      return value.as_int();
    case Value::Kind::Unsigned:
      return value.as_uint();
    case Value::Kind::Float:
      return number(value.as_double());
    case Value::Kind::String:
      return value.as_string();
    case Value::Kind::Array: {
      Ordered out = Ordered::array();
      for (const auto& item : value.items()) out.push_back(to_ordered(item));
      return out;
    }
    case Value::Kind::Object: {
      Ordered out = Ordered::object();
      // Assigning by key merges duplicates, and the last value stays: {"a":1,"a":3} becomes
      // {"a":3}.
      for (const auto& [k, v] : value.members()) out[k] = to_ordered(v);
      return out;
    }
  }
  return nullptr;
}

// The reverse of to_ordered, also recursive. Types with no Value counterpart, such as binary,
// become null along with null itself.
Value from_ordered(const Ordered& value) {
  switch (value.type()) {
    case Ordered::value_t::boolean:
      return Value::boolean(value.get<bool>());
    case Ordered::value_t::number_integer:
      return Value::integer(value.get<std::int64_t>());
    case Ordered::value_t::number_unsigned:
      return Value::unsigned_integer(value.get<std::uint64_t>());
    case Ordered::value_t::number_float:
      // The writer spells a whole double as "3.0", not "3", so the stored text is not mistaken for
      // an integer by looks_like_integer.
      return Value::floating(value.get<double>(), value.dump());
    case Ordered::value_t::string:
      return Value::string(value.get<std::string>());
    case Ordered::value_t::array: {
      std::vector<Value> items;
      for (const auto& item : value) items.push_back(from_ordered(item));
      return Value::array(std::move(items));
    }
    case Ordered::value_t::object: {
      std::vector<Value::Member> members;
      for (const auto& [k, v] : value.items()) members.emplace_back(k, from_ordered(v));
      return Value::object(std::move(members));
    }
    default:
      return Value::null();
  }
}

Ordered number(double d) {
  // JSON has no spelling for NaN or infinity, so both become null.
  if (!std::isfinite(d)) return nullptr;
  return d;
}

Ordered number(float f) {
  if (!std::isfinite(f)) return nullptr;
  char buf[64];
  // Goes through the shortest decimal text instead of widening directly. A float 0.1 widened by a
  // cast would be written as 0.10000000149011612; its shortest text "0.1" read back as a double is
  // written as 0.1.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  if (ec != std::errc()) return static_cast<double>(f);
  double widened = 0;
  std::from_chars(buf, end, widened);
  return widened;
}

Ordered number(const std::optional<double>& d) {
  return d ? number(*d) : Ordered(nullptr);
}

Ordered optional_string(const std::optional<std::string>& s) {
  return s ? Ordered(*s) : Ordered(nullptr);
}

Ordered optional_integer(const std::optional<std::int64_t>& i) {
  return i ? Ordered(*i) : Ordered(nullptr);
}

namespace {

// The writer spells exponents "e+16" and "e-05"; the shortest text is "e16" and "e-5". Rewrites
// every exponent outside strings, which are skipped with their escapes.
std::string shortest_exponents(std::string text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out += c;
    if (in_string) {
      if (c == '\\' && i + 1 < text.size())
        out += text[++i];
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      // The "e" in true and false reaches the exponent branch too, but passes unchanged because no
      // sign or digit follows it.
      in_string = true;
    } else if (c == 'e' || c == 'E') {
      if (i + 1 < text.size() && text[i + 1] == '+')
        ++i;
      else if (i + 1 < text.size() && text[i + 1] == '-')
        out += text[++i];
      // Drops leading zeros while another digit follows, so one digit is always left: "1e-05"
      // becomes "1e-5", and an exponent of "00" would become "0".
      while (i + 2 < text.size() && text[i + 1] == '0' &&
             std::isdigit(static_cast<unsigned char>(text[i + 2])))
        ++i;
    }
  }
  return out;
}

}  // namespace

// Invalid UTF-8 cannot occur in our trees (the parser rejects it), but replace rather than throw.
std::string dump_compact(const Ordered& value) {
  return shortest_exponents(value.dump(-1, ' ', false, Ordered::error_handler_t::replace));
}

std::string dump_pretty(const Ordered& value) {
  return shortest_exponents(value.dump(2, ' ', false, Ordered::error_handler_t::replace));
}

// Output does not depend on the order in which members were added, so equal data gives equal text.
// The whole tree is copied to get there.
std::string dump_compact_sorted(const Ordered& value) {
  // The plain tree keeps its objects in a std::map, whose string keys compare as unsigned bytes.
  const nlohmann::json sorted(value);
  return shortest_exponents(sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void append_string(std::string& out, std::string_view text) {
  bool plain = true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Control characters, quotes and backslashes need escaping, and bytes from 0x80 up must be
    // checked as UTF-8. Text with none of these is copied as it is, without building a tree node.
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // Anything to escape or check goes through the writer itself, so the rules stay in one place.
  out += dump_compact(Ordered(std::string(text)));
}

void append_number(std::string& out, double d) {
  // Uses the same path as whole documents, so exponents are shortened alike and NaN or infinity is
  // appended as null.
  out += dump_compact(number(d));
}

Error invalid_type(const Value& found, std::string_view expected) {
  return "invalid type: " + found.describe() + ", expected " + std::string(expected);
}

Error missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

Error duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

// A null pointer means the key was absent. A member that is present with a JSON null passes, and
// it is up to the reader of that value to accept or refuse it.
Result<const Value*> Fields::required(std::size_t i) const {
  if (values_[i] == nullptr) return std::unexpected(missing_field(keys_[i]));
  return values_[i];
}

// Accepts a record as an object matched by key or as an array matched by position in `shape.keys`.
// Keys the shape does not name are ignored, and absent ones leave a null pointer for the caller to
// handle, for example through Fields::required.
Result<Fields> read_record(const Value& value, const RecordShape& shape) {
  std::vector<const Value*> values(shape.keys.size(), nullptr);
  if (value.kind() == Value::Kind::Object) {
    // Records where in the object each field was found. An absent field also has position 0, so a
    // position counts only when the matching pointer is not null.
    std::vector<std::size_t> positions(shape.keys.size(), 0);
    const auto& members = value.members();
    for (std::size_t at = 0; at < members.size(); ++at) {
      const auto& [key, member] = members[at];
      for (std::size_t i = 0; i < shape.keys.size(); ++i) {
        if (shape.keys[i] != key) continue;
        // Unless the shape rejects duplicates, a later member replaces both the value and the
        // position of the earlier one.
        if (values[i] != nullptr && shape.duplicates == Duplicates::Reject)
          return std::unexpected(duplicate_field(key));
        values[i] = &member;
        positions[i] = at;
        break;
      }
    }
    return Fields(shape.keys, std::move(values), std::move(positions));
  }
  if (value.kind() == Value::Kind::Array) {
    const auto& items = value.items();
    // With three keys and a minimum length of 2, arrays of two or three items pass, the missing
    // third staying null, while one or four items are refused.
    if (items.size() > shape.keys.size())
      return std::unexpected("invalid length " + std::to_string(items.size()) +
                             ", expected fewer elements in array");
    if (items.size() < shape.min_array_len)
      return std::unexpected("invalid length " + std::to_string(items.size()) + ", expected " +
                             std::string(shape.name) + " with " +
                             std::to_string(shape.keys.size()) + " elements");
    for (std::size_t i = 0; i < items.size(); ++i) values[i] = &items[i];
    return Fields(shape.keys, std::move(values));
  }
  return std::unexpected(invalid_type(value, shape.name));
}

Result<std::string> read_string(const Value& v) {
  if (v.kind() != Value::Kind::String) return std::unexpected(invalid_type(v, "a string"));
  return v.as_string();
}

Result<std::optional<std::string>> read_optional_string(const Value& v) {
  // JSON null gives an empty optional, which is a success; any other value must be a string, with
  // the same error as read_string.
  if (v.is_null()) return std::optional<std::string>();
  auto s = read_string(v);
  if (!s) return std::unexpected(s.error());
  return std::optional<std::string>(std::move(*s));
}

Result<bool> read_bool(const Value& v) {
  if (v.kind() != Value::Kind::Bool) return std::unexpected(invalid_type(v, "a boolean"));
  return v.as_bool();
}

Result<std::uint64_t> read_u64(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Unsigned:
      return v.as_uint();
    case Value::Kind::Integer:
      // This kind holds negative numbers, which no u64 can represent, so it is a range error and
      // not a type error.
      return std::unexpected(invalid_value(v, "u64"));
    case Value::Kind::Float:
      // 18446744073709551616 was parsed as a double but is spelled as an integer, so it is
      // reported as out of range. 3.0 falls through and is a type error, even though its value is
      // whole.
      if (looks_like_integer(v.number_text()))
        return std::unexpected("invalid value: integer `" + v.number_text() + "`, expected u64");
      [[fallthrough]];
    default:
      return std::unexpected(invalid_type(v, "u64"));
  }
}

Result<std::uint32_t> read_u32(const Value& v) {
  // Checked before read_u64, which would accept 4294967296; this also guarantees that the final
  // cast loses nothing.
  if (v.kind() == Value::Kind::Unsigned && v.as_uint() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(invalid_value(v, "u32"));
  auto u = read_u64(v);
  if (!u) {
    // Same wording as u64, naming the narrower type.
    auto e = u.error();
    // Searches from the end because the found value comes earlier in the message and may contain
    // "u64" itself, as when the input is the string "u64".
    if (auto pos = e.rfind("u64"); pos != std::string::npos) e.replace(pos, 3, "u32");
    return std::unexpected(e);
  }
  return static_cast<std::uint32_t>(*u);
}

Result<std::int64_t> read_i64(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Integer:
      return v.as_int();
    case Value::Kind::Unsigned:
      // Non-negative numbers arrive as unsigned, so the upper bound is checked before the cast:
      // 9223372036854775807 passes and 9223372036854775808 is refused.
      if (v.as_uint() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(invalid_value(v, "i64"));
      return static_cast<std::int64_t>(v.as_uint());
    case Value::Kind::Float:
      if (looks_like_integer(v.number_text()))
        return std::unexpected("invalid value: integer `" + v.number_text() + "`, expected i64");
      [[fallthrough]];
    default:
      return std::unexpected(invalid_type(v, "i64"));
  }
}

Result<double> read_f64(const Value& v) {
  // Integers are accepted as well as floating-point numbers, unlike the integer readers, which
  // refuse 3.0.
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
  return v.as_double();
}

Result<std::optional<double>> read_optional_f64(const Value& v) {
  if (v.is_null()) return std::optional<double>();
  auto d = read_f64(v);
  if (!d) return std::unexpected(d.error());
  return std::optional<double>(*d);
}

Result<std::vector<std::string>> read_string_list(const Value& v) {
  if (v.kind() != Value::Kind::Array) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.items().size());
  // The first item that is not a string fails the whole list, and the items read so far are
  // discarded. An empty array gives an empty list.
  for (const auto& item : v.items()) {
    auto s = read_string(item);
    if (!s) return std::unexpected(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace tovra::json
