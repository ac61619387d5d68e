#include "core/json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace tovra::json {
namespace {

TEST(JsonNumbers, WritesShortestRoundTripText) {
  const struct {
    Ordered value;
    const char* text;
  } cases[] = {
      {number(0.0), "0.0"},
      {number(12.0), "12.0"},
      {number(0.1), "0.1"},
      {number(12.3f), "12.3"},
      {number(0.1f), "0.1"},
      {number(1e300), "1e300"},
      {number(1e16), "1e16"},
      {number(1.2e-5), "1.2e-5"},
      {number(-2.5e-300), "-2.5e-300"},
      {number(1e100), "1e100"},
      {number(5e-324), "5e-324"},
      {number(1e-10f), "1e-10"},
      {number(123456.0), "123456.0"},
      {number(0.001), "0.001"},
      {number(std::numeric_limits<double>::quiet_NaN()), "null"},
      {number(std::numeric_limits<double>::infinity()), "null"},
      {number(-std::numeric_limits<float>::infinity()), "null"},
      {number(std::optional<double>()), "null"},
      {number(std::optional<double>(386.0)), "386.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_compact(c.value), c.text);
}

TEST(JsonNumbers, ExponentsAreShortenedOnlyOutsideStrings) {
  Ordered o = Ordered::object();
  o["e+05"] = "1e+05 \\\"e-05";
  o["n"] = Ordered::array({number(1e20), number(1e-7)});
  EXPECT_EQ(dump_compact(o), R"({"e+05":"1e+05 \\\"e-05","n":[1e20,1e-7]})");
  EXPECT_EQ(dump_pretty(o),
            "{\n  \"e+05\": \"1e+05 \\\\\\\"e-05\",\n  \"n\": [\n    1e20,\n    1e-7\n  ]\n}");
}

TEST(JsonNumbers, FloatTextReadsBackToTheSameValue) {
  for (double d : {0.1 + 0.2, 1.0 / 3.0, 123456789.123456789, 5e-324, 1.7976931348623157e308, 1e16,
                   1.2e-5, -3.25e-100}) {
    auto parsed = parse(dump_compact(number(d)));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->as_double(), d);
  }
}

TEST(JsonParse, KeepsDuplicateMembersInOrder) {
  auto v = parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->members().size(), 3u);
  EXPECT_EQ(v->members()[2].first, "a");
  EXPECT_EQ(v->find("a")->as_uint(), 3u);  // the later value counts
}

TEST(JsonParse, TellsIntegersFromFloats) {
  const struct {
    const char* text;
    Value::Kind kind;
  } cases[] = {
      {"1", Value::Kind::Unsigned},
      {"-1", Value::Kind::Integer},
      {"1.0", Value::Kind::Float},
      {"1e3", Value::Kind::Float},
      {"18446744073709551616", Value::Kind::Float},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->kind(), c.kind) << c.text;
  }
}

TEST(JsonParse, RejectsMalformedInput) {
  for (const char* text : {"", "{", "[1,]", "{\"a\":1} x", "\"\xff\"", "nul"}) {
    EXPECT_FALSE(parse(text)) << text;
  }
}

std::string nested(const char* open, const char* close, std::size_t depth, const char* inner = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonParse, NestingIsLimitedTo128Levels) {
  // A tree this deep would overflow the stack when copied or destroyed; it must be refused while
  // parsing, with a text that says why.
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {nested("[", "]", kMaxDepth), true},
      {nested(R"({"a":)", "}", kMaxDepth, "1"), true},
      {nested("[", "]", kMaxDepth + 1), false},
      {nested(R"({"a":)", "}", kMaxDepth + 1, "1"), false},
      {nested("[", "]", 400000), false},
      {nested(R"([{"k":)", "}]", 200000, "null"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 16) + " x" + std::to_string(c.text.size()));
    auto v = parse(c.text);
    EXPECT_EQ(v.has_value(), c.ok);
    if (!v) {
      EXPECT_EQ(v.error(), "JSON nested more than 128 levels deep");
    }
    auto o = parse_ordered(c.text);
    EXPECT_EQ(o.has_value(), c.ok);
  }
  // Callers with deeper, trusted formats can allow more.
  EXPECT_TRUE(parse(nested("[", "]", 300), 300));
  EXPECT_FALSE(parse(nested("[", "]", 301), 300));
  // A document that fails deep down still frees what it built.
  EXPECT_FALSE(parse(nested("[", "]", 400000).substr(0, 400000) + "1"));
}

TEST(JsonRead, IntegerReadersTable) {
  const struct {
    const char* text;
    bool u64_ok, i64_ok, u32_ok, f64_ok;
    const char* u64_error;
  } cases[] = {
      {"5", true, true, true, true, ""},
      {"-1", false, true, false, true, "invalid value: integer `-1`, expected u64"},
      {"1.5", false, false, false, true, "invalid type: floating point `1.5`, expected u64"},
      {"1e3", false, false, false, true, "invalid type: floating point `1e3`, expected u64"},
      {"4294967296", true, true, false, true, ""},
      {"9223372036854775808", true, false, false, true, ""},
      {"18446744073709551616", false, false, false, true,
       "invalid value: integer `18446744073709551616`, expected u64"},
      {"\"5\"", false, false, false, false, "invalid type: string \"5\", expected u64"},
      {"null", false, false, false, false, "invalid type: null, expected u64"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text;
    auto u = read_u64(*v);
    EXPECT_EQ(u.has_value(), c.u64_ok) << c.text;
    if (!u) {
      EXPECT_EQ(u.error(), c.u64_error);
    }
    EXPECT_EQ(read_i64(*v).has_value(), c.i64_ok) << c.text;
    EXPECT_EQ(read_u32(*v).has_value(), c.u32_ok) << c.text;
    EXPECT_EQ(read_f64(*v).has_value(), c.f64_ok) << c.text;
  }
}

constexpr std::array<std::string_view, 3> kKeys = {"a", "b", "c"};

TEST(JsonRecord, ObjectFormSkipsUnknownAndRejectsDuplicates) {
  const RecordShape strict{"struct Sample", kKeys, 2};
  auto ok = parse(R"({"x":[1,{"y":2}],"b":2,"x":0})");
  auto fields = read_record(*ok, strict);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields.value()[0], nullptr);
  EXPECT_EQ(fields.value()[1]->as_uint(), 2u);

  auto dup = parse(R"({"a":null,"a":1})");
  EXPECT_EQ(read_record(*dup, strict).error(), "duplicate field `a`");

  RecordShape lenient = strict;
  lenient.duplicates = Duplicates::LaterWins;
  auto later = read_record(*dup, lenient);
  ASSERT_TRUE(later);
  EXPECT_EQ(later.value()[0]->as_uint(), 1u);
}

TEST(JsonRecord, ArrayFormLengthsAndOtherTypes) {
  const RecordShape shape{"struct Sample", kKeys, 2};
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"[1,2]", nullptr},
      {"[1,2,3]", nullptr},
      {"[1]", "invalid length 1, expected struct Sample with 3 elements"},
      {"[1,2,3,4]", "invalid length 4, expected fewer elements in array"},
      {"\"x\"", "invalid type: string \"x\", expected struct Sample"},
      {"null", "invalid type: null, expected struct Sample"},
  };
  for (const auto& c : cases) {
    auto fields = read_record(*parse(c.text), shape);
    if (c.error == nullptr) {
      EXPECT_TRUE(fields) << c.text;
    } else {
      ASSERT_FALSE(fields) << c.text;
      EXPECT_EQ(fields.error(), c.error);
    }
  }
}

TEST(JsonRecord, FieldReadsStopsAtTheFirstError) {
  auto v = parse(R"({"a":"text","b":-1,"c":true})");
  auto fields = read_record(*v, RecordShape{"struct Sample", kKeys});
  ASSERT_TRUE(fields);
  std::string a;
  std::uint64_t b = 7;
  bool c = false;
  FieldReads reads(*fields);
  reads.read(0, a, read_string).read(1, b, read_u64).read(2, c, read_bool);
  ASSERT_FALSE(reads.ok());
  EXPECT_EQ(reads.error(), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(a, "text");
  EXPECT_EQ(b, 7u);
  EXPECT_FALSE(c);
}

TEST(JsonRecord, FieldReadsReportTheFirstFaultOfTheTextThenMissingKeys) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"c":1,"b":-1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"b":-1,"c":1})", "invalid value: integer `-1`, expected u64"},
      {R"({"c":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"b":1})", "missing field `a`"},
      {R"([1,"x"])", "invalid type: integer `1`, expected a string"},
      {R"(["x",1,true])", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = parse(c.text);
    ASSERT_TRUE(value);
    auto fields = read_record(*value, RecordShape{"struct Sample", kKeys});
    ASSERT_TRUE(fields);
    std::string a;
    std::uint64_t b = 0;
    bool cc = false;
    FieldReads reads(*fields);
    reads.require(0).read(0, a, read_string).read(1, b, read_u64).read(2, cc, read_bool);
    EXPECT_EQ(reads.ok(), c.error == nullptr);
    if (c.error) {
      EXPECT_EQ(reads.error(), c.error);
    }
  }
}

TEST(JsonWrite, AppendedPiecesAreWhatTheCompactDumpWrites) {
  const std::string texts[] = {"",
                               "plain text",
                               "quote \" back\\slash / slash",
                               "\b\f\n\r\t",
                               std::string("nul \0 and \x01\x1f\x7f", 13),
                               "caf\xC3\xA9 \xE6\x96\x87 \xF0\x9F\x98\x80",
                               "bad \xff byte",
                               "cut \xE6\x96",
                               "surrogate \xED\xA0\x80 half"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    std::string out = "[";
    append_string(out, text);
    EXPECT_EQ(out, "[" + dump_compact(Ordered(text)));
  }
  for (const double d :
       {0.0, 1.0, 5.2, 1e-7, 1e21, 123456789.125, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
    std::string out;
    append_number(out, d);
    EXPECT_EQ(out, dump_compact(number(d))) << d;
  }
}

TEST(JsonWrite, PrettyUsesTwoSpacesAndKeepsOrder) {
  Ordered o = Ordered::object();
  o["z"] = 1;
  o["a"] = Ordered::array();
  EXPECT_EQ(dump_pretty(o), "{\n  \"z\": 1,\n  \"a\": []\n}");
  EXPECT_EQ(dump_compact(o), R"({"z":1,"a":[]})");
}

TEST(JsonWrite, SortedDumpOrdersKeysByBytesAtEveryLevel) {
  Ordered inner = Ordered::object();
  inner["\u00e9t\u00e9"] = 1;  // bytes C3 A9: after every ASCII key
  inner["Zeta"] = 2;
  inner["alpha"] = number(12.3f);
  inner["_x"] = number(2.0);
  Ordered o = Ordered::object();
  o["uptime_seconds"] = 5;
  o["cpu_cores"] = Ordered::array({inner});
  o["cpu"] = inner;
  o["battery"] = nullptr;
  o["big"] = number(1e16);
  EXPECT_EQ(dump_compact_sorted(o),
            "{\"battery\":null,\"big\":1e16,"
            "\"cpu\":{\"Zeta\":2,\"_x\":2.0,\"alpha\":12.3,\"\u00e9t\u00e9\":1},"
            "\"cpu_cores\":[{\"Zeta\":2,\"_x\":2.0,\"alpha\":12.3,\"\u00e9t\u00e9\":1}],"
            "\"uptime_seconds\":5}");
}

}  // namespace
}  // namespace tovra::json
