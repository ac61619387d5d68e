#pragma once
// JSON for records: a parsed tree that keeps every member of an object (so strict readers can
// see duplicate keys), readers for the object-or-array forms of records, and writers that follow
// our number rules.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tovra::json {

using Ordered = nlohmann::ordered_json;

// A parsed JSON value. Objects keep their members in text order, duplicates included.
class Value {
 public:
  enum class Kind { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
  using Member = std::pair<std::string, Value>;

  Value() = default;
  static Value null() { return Value(); }
  static Value boolean(bool b);
  static Value integer(std::int64_t i);
  static Value unsigned_integer(std::uint64_t u);
  // `text` is the number as written; it tells "1.0" and "1e3" from integers and keeps integers
  // too large for 64 bits.
  static Value floating(double d, std::string text);
  static Value string(std::string s);
  static Value array(std::vector<Value> items = {});
  static Value object(std::vector<Member> members = {});

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_number() const {
    return kind_ == Kind::Integer || kind_ == Kind::Unsigned || kind_ == Kind::Float;
  }
  bool as_bool() const { return bool_; }
  std::int64_t as_int() const { return int_; }
  std::uint64_t as_uint() const { return uint_; }
  double as_double() const;  // any number
  const std::string& number_text() const { return text_; }
  const std::string& as_string() const { return text_; }
  const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }

  // Last member named `key` (the later value counts, as in a command's arguments).
  const Value* find(std::string_view key) const;

  // How serde-style error texts describe this value: `null`, `string "x"`, `integer `5``...
  std::string describe() const;

 private:
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  std::int64_t int_ = 0;
  std::uint64_t uint_ = 0;
  double double_ = 0;
  std::string text_;
  std::vector<Value> items_;
  std::vector<Member> members_;
};

// How deep arrays and objects may nest. Trees are walked recursively (copy, destruction,
// readers), so deeper input is refused at parse time instead of overflowing the stack.
inline constexpr std::size_t kMaxDepth = 128;

// Parses exactly one JSON value (surrounding white space allowed); the error is a text. Input
// nested deeper than `max_depth` is an error.
std::expected<Value, std::string> parse(std::string_view text);
std::expected<Value, std::string> parse(std::string_view text, std::size_t max_depth);
// The same, as the writer's tree (a repeated key: the later value counts).
std::expected<Ordered, std::string> parse_ordered(std::string_view text,
                                                  std::size_t max_depth = kMaxDepth);

// Converts to the writer's tree; for a repeated key the later value counts.
Ordered to_ordered(const Value& value);
Value from_ordered(const Ordered& value);

// ---- Writing ----

// A 64-bit float: shortest round-trip text, whole numbers keep ".0", non-finite becomes null.
Ordered number(double d);
// A 32-bit float written from its own shortest text (12.3f as 12.3).
Ordered number(float f);
// An optional float: null when absent.
Ordered number(const std::optional<double>& d);
Ordered optional_string(const std::optional<std::string>& s);
Ordered optional_integer(const std::optional<std::int64_t>& i);

std::string dump_compact(const Ordered& value);
std::string dump_pretty(const Ordered& value);  // two spaces per level
// Compact, with the keys of every object in ascending byte order whatever the order of building.
std::string dump_compact_sorted(const Ordered& value);

// For answers too large to build as a tree first: append pieces exactly as dump_compact writes
// them. A text is written as a JSON string; a double as number(d) is.
void append_string(std::string& out, std::string_view text);
void append_number(std::string& out, double d);

// ---- Reading records ----

using Error = std::string;
template <typename T>
using Result = std::expected<T, Error>;

// "invalid type: <found>, expected <expected>"
Error invalid_type(const Value& found, std::string_view expected);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);

// A key given twice is an error in stored files; in a command's arguments the later value counts.
enum class Duplicates { Reject, LaterWins };

// What a record's reader accepts: its name for error texts ("struct AgentState"), its keys in
// field order, and how long its array form may be.
struct RecordShape {
  std::string_view name;
  std::span<const std::string_view> keys;
  std::size_t min_array_len = 0;  // shorter arrays are an invalid-length error
  Duplicates duplicates = Duplicates::Reject;
};

// The value of each field in key order, or nullptr where the field is absent.
class Fields {
 public:
  Fields(std::span<const std::string_view> keys, std::vector<const Value*> values)
      : keys_(keys), values_(std::move(values)) {}
  // `positions[i]`: where field i stands in the input (member or element index).
  Fields(std::span<const std::string_view> keys, std::vector<const Value*> values,
         std::vector<std::size_t> positions)
      : keys_(keys), values_(std::move(values)), positions_(std::move(positions)) {}
  const Value* operator[](std::size_t i) const { return values_[i]; }
  // Fields are read in input order, so the first faulty entry of the text is the one reported.
  std::size_t position(std::size_t i) const { return i < positions_.size() ? positions_[i] : i; }
  // nullptr also for a JSON null, for fields where null means absent.
  const Value* present(std::size_t i) const {
    return values_[i] && !values_[i]->is_null() ? values_[i] : nullptr;
  }
  // Error naming the key when the field is absent.
  Result<const Value*> required(std::size_t i) const;
  std::string_view key(std::size_t i) const { return keys_[i]; }

 private:
  std::span<const std::string_view> keys_;
  std::vector<const Value*> values_;
  std::vector<std::size_t> positions_;
};

// Splits an object (unknown keys skipped) or an array (field order) into fields.
Result<Fields> read_record(const Value& value, const RecordShape& shape);

// Typed field readers; null is accepted only where the name says so.
Result<std::string> read_string(const Value& v);
Result<std::optional<std::string>> read_optional_string(const Value& v);
Result<bool> read_bool(const Value& v);
Result<std::uint64_t> read_u64(const Value& v);
Result<std::uint32_t> read_u32(const Value& v);
Result<std::int64_t> read_i64(const Value& v);
Result<double> read_f64(const Value& v);  // any number; integers convert
Result<std::optional<double>> read_optional_f64(const Value& v);
Result<std::vector<std::string>> read_string_list(const Value& v);

// Reads `fields[i]` with `reader` if present (or present and not null with `null_is_absent`),
// else leaves `out` as it is.
template <typename T, typename Reader>
Result<void> read_into(const Fields& fields, std::size_t i, T& out, Reader reader,
                       bool null_is_absent = false) {
  const Value* v = null_is_absent ? fields.present(i) : fields[i];
  if (v == nullptr) return {};
  auto r = reader(*v);
  if (!r) return std::unexpected(r.error());
  out = std::move(*r);
  return {};
}

// Reads several fields, keeping the error of the entry that comes first in the input; missing
// required fields are reported only when every present value has read well, as when the object
// closes:
//   FieldReads reads(fields);
//   reads.require(0).read(0, out.name, read_string).read(1, out.size, read_u64);
//   if (!reads.ok()) return std::unexpected(reads.error());
class FieldReads {
 public:
  explicit FieldReads(const Fields& fields) : fields_(fields) {}
  FieldReads& require(std::size_t i) {
    if (!missing_ && fields_[i] == nullptr) missing_ = missing_field(fields_.key(i));
    return *this;
  }
  template <typename T, typename Reader>
  FieldReads& read(std::size_t i, T& out, Reader reader, bool null_is_absent = false) {
    return apply(i, [&] { return read_into(fields_, i, out, reader, null_is_absent); });
  }
  // As `read`, for a step that reads field i itself and reports how it went.
  template <typename Step>
  FieldReads& apply(std::size_t i, Step step) {
    const std::size_t at = fields_.position(i);
    if (read_error_ && read_error_->first < at) return *this;
    if (Result<void> r = step(); !r) read_error_.emplace(at, r.error());
    return *this;
  }
  bool ok() const { return !read_error_ && !missing_; }
  const Error& error() const { return read_error_ ? read_error_->second : *missing_; }

 private:
  const Fields& fields_;
  std::optional<std::pair<std::size_t, Error>> read_error_;
  std::optional<Error> missing_;
};

// ---- Records read from a table of their fields ----

// Whether a field must be given, and whether a null counts as not given.
enum class Presence { Optional, Required, NullIsAbsent };

// One field of a record: its key, and how its value is read into the record.
template <typename Record>
struct FieldRule {
  std::string_view key;
  Presence presence;
  std::function<Result<void>(const Value&, Record&, Duplicates)> read;
};

// The rule that reads `key` into `member` with `reader`, which takes the value, or the value and
// the duplicates policy (for nested records).
template <typename Record, typename T, typename Reader>
FieldRule<Record> field(std::string_view key, T Record::*member, Reader reader,
                        Presence presence = Presence::Optional) {
  return {key, presence,
          [member, reader](const Value& v, Record& record, Duplicates d) -> Result<void> {
            auto value = [&] {
              if constexpr (std::is_invocable_v<Reader, const Value&, Duplicates>)
                return reader(v, d);
              else
                return reader(v);
            }();
            if (!value) return std::unexpected(value.error());
            record.*member = std::move(*value);
            return {};
          }};
}

// Reads the record whose fields `rules` lists in field order. `out` holds what absent fields keep.
template <typename Record, std::size_t N>
Result<Record> read_fields(const Value& value, std::string_view name,
                           const std::array<FieldRule<Record>, N>& rules, std::size_t min_array_len,
                           Duplicates duplicates, Record out = {}) {
  std::array<std::string_view, N> keys;
  for (std::size_t i = 0; i < N; ++i) keys[i] = rules[i].key;
  auto fields = read_record(value, RecordShape{name, keys, min_array_len, duplicates});
  if (!fields) return std::unexpected(fields.error());
  FieldReads reads(*fields);
  for (std::size_t i = 0; i < N; ++i)
    if (rules[i].presence == Presence::Required) reads.require(i);
  for (std::size_t i = 0; i < N; ++i) {
    reads.apply(i, [&]() -> Result<void> {
      const Value* v =
          rules[i].presence == Presence::NullIsAbsent ? fields->present(i) : (*fields)[i];
      if (v == nullptr) return {};
      return rules[i].read(*v, out, duplicates);
    });
  }
  if (!reads.ok()) return std::unexpected(reads.error());
  return out;
}

}  // namespace tovra::json
