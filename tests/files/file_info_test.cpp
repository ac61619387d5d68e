// The file record: its compact form, the strict reader of one record, and lists read from the
// scanner's text.
#include "files/file_info.hpp"

#include <gtest/gtest.h>

namespace tovra::files {
namespace {

// The baseline record of these tests, filled by position: path, name, size, modified,
// last_modified, classification_tags. The array form of a record uses the same order, so moving a
// field in the struct would shift these values as well.
FileInfo report() {
  return {"C:\\Users\\u1\\report.txt", "report.txt", 1536, "2024-03-05", 1709677800, {"old"}};
}

// Runs the two stages one after the other: text to JSON value, then value to record. The "not
// JSON: " prefix keeps a parse failure apart from the record reader's own messages, so a slip in a
// case's text can't pass for the refusal that the case expects.
json::Result<FileInfo> read(const std::string& text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected("not JSON: " + value.error());
  return deserialize_file_info(*value);
}

TEST(FileInfoWriter, WritesTheSixKeysInFieldOrderWithNullForNoTime) {
  // Inside the raw string the doubled backslashes are JSON escapes, so each pair stands for the
  // single backslash held in the record.
  EXPECT_EQ(file_info_to_json(report()),
            R"({"path":"C:\\Users\\u1\\report.txt","name":"report.txt","size":1536,)"
            R"("modified":"2024-03-05","last_modified":1709677800,"classification_tags":["old"]})");
  // The size is 2^64 - 1, the largest unsigned 64-bit value. It has to come out digit for digit,
  // which a trip through a double would not give.
  FileInfo unknown{"/t/\"q\"", "\"q\"", 18446744073709551615ull, "Unknown", std::nullopt, {}};
  EXPECT_EQ(file_info_to_json(unknown),
            R"({"path":"/t/\"q\"","name":"\"q\"","size":18446744073709551615,)"
            R"("modified":"Unknown","last_modified":null,"classification_tags":[]})");
  // A time before the epoch is negative: -86400 is exactly one day before 1970. The comparison is
  // between a result and a plain record, so a read that fails counts as unequal and fails the test
  // too.
  FileInfo before_1970 = report();
  before_1970.last_modified = -86400;
  EXPECT_EQ(read(file_info_to_json(before_1970)), before_1970);
}

TEST(FileInfoReader, ReadsObjectsAndArraysAndNamesWhatIsWrong) {
  const FileInfo r = report();
  FileInfo no_time = r;
  no_time.last_modified.reset();
  // The tail shared by most object cases, without braces or a leading comma. A case must end its
  // own part with a comma and add the closing brace. It leaves out last_modified so that each case
  // can give that key, give it as null or omit it.
  const std::string rest = R"("modified":"2024-03-05","classification_tags":["old"])";
  // A case with a record must read as exactly that record; one without must fail with exactly that
  // error. A missing last_modified and a null one both give no time, yet two nulls are still a
  // duplicate, so repetition is judged by the key having appeared and not by its value. The number
  // cases sit one past the limits: 18446744073709551616 is 2^64, and 9223372036854775808 is 2^63,
  // one more than a signed 64-bit value holds.
  const struct {
    std::string text;
    std::optional<FileInfo> record;
    std::string error;
  } cases[] = {
      {file_info_to_json(r), r, ""},
      {R"({"classification_tags":["old"],"last_modified":1709677800,"modified":"2024-03-05",)"
       R"("size":1536,"name":"report.txt","path":"C:\\Users\\u1\\report.txt"})",
       r, ""},
      {R"({"path":"C:\\Users\\u1\\report.txt","name":"report.txt","size":1536,)" + rest + "}",
       no_time, ""},
      {R"({"path":"C:\\Users\\u1\\report.txt","name":"report.txt","size":1536,"last_modified":null,)" +
           rest + "}",
       no_time, ""},
      {R"({"extension":{"any":[1,null]},"path":"C:\\Users\\u1\\report.txt","name":"report.txt",)"
       R"("size":1536,"last_modified":1709677800,)" +
           rest + "}",
       r, ""},
      {R"(["C:\\Users\\u1\\report.txt","report.txt",1536,"2024-03-05",1709677800,["old"]])", r, ""},
      {R"(["C:\\Users\\u1\\report.txt","report.txt",1536,"2024-03-05",null,["old"]])", no_time, ""},
      // Keys are exact: "Path" is some other key, so "path" is missing.
      {R"({"Path":"x","name":"n","size":1,)" + rest + "}", std::nullopt, "missing field `path`"},
      {R"({"path":"x","size":1,)" + rest + "}", std::nullopt, "missing field `name`"},
      {R"({"path":"x","name":"n","size":1,"modified":"Unknown"})", std::nullopt,
       "missing field `classification_tags`"},
      {R"({"path":"x","path":"x","name":"n","size":1,)" + rest + "}", std::nullopt,
       "duplicate field `path`"},
      {R"({"path":"x","name":"n","size":1,"last_modified":null,"last_modified":null,)" + rest + "}",
       std::nullopt, "duplicate field `last_modified`"},
      {R"({"path":"x","name":"n","size":1.5,)" + rest + "}", std::nullopt,
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"path":"x","name":"n","size":-1,)" + rest + "}", std::nullopt,
       "invalid value: integer `-1`, expected u64"},
      {R"({"path":"x","name":"n","size":18446744073709551616,)" + rest + "}", std::nullopt,
       "invalid value: integer `18446744073709551616`, expected u64"},
      {R"({"path":"x","name":"n","size":1,"last_modified":1.0,)" + rest + "}", std::nullopt,
       "invalid type: floating point `1.0`, expected i64"},
      {R"({"path":"x","name":"n","size":1,"last_modified":9223372036854775808,)" + rest + "}",
       std::nullopt, "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"path":5,"name":"n","size":1,)" + rest + "}", std::nullopt,
       "invalid type: integer `5`, expected a string"},
      {R"({"path":"x","name":"n","size":1,"modified":"m","classification_tags":["a",2]})",
       std::nullopt, "invalid type: integer `2`, expected a string"},
      {R"(["x","n",1,"m",null])", std::nullopt,
       "invalid length 5, expected struct FileInfo with 6 elements"},
      // The optional fifth element is skipped, so the sixth is the one reported missing.
      {R"(["x","n",1,"m"])", std::nullopt,
       "invalid length 5, expected struct FileInfo with 6 elements"},
      {R"(["x","n"])", std::nullopt, "invalid length 2, expected struct FileInfo with 6 elements"},
      {R"([])", std::nullopt, "invalid length 0, expected struct FileInfo with 6 elements"},
      {R"(["x","n",1,"m",null,[],7])", std::nullopt, "trailing characters"},
      {R"("x")", std::nullopt, "invalid type: string \"x\", expected struct FileInfo"},
      {R"(null)", std::nullopt, "invalid type: null, expected struct FileInfo"},
  };
  // The ASSERT checks leave the whole test at the first wrong outcome. That is needed before the
  // next line, since reading the value of a failed result, or the error of a good one, is
  // undefined.
  for (const auto& c : cases) {
    const auto got = read(c.text);
    if (c.record) {
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.record) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      // The whole message is compared, so any change to the reader's wording has to be made in the
      // table too.
      EXPECT_EQ(got.error(), c.error) << c.text;
    }
  }
}

// Builds one record around a name given as raw JSON. The caller supplies the quotes and escapes,
// which lets a test place sequences such as a lone surrogate that a writer would not produce. The
// last_modified key is left out, which reads as no time.
std::string record_text(const std::string& name_json) {
  return R"({"path":"/d/x","name":)" + name_json +
         R"(,"size":1,"modified":"Unknown","classification_tags":[]})";
}

TEST(FileInfoListText, ReadsOneArrayWithWhiteSpaceAroundAndNothingElse) {
  const std::string one = record_text("\"x\"");
  const struct {
    std::string text;
    std::optional<std::size_t> records;
    std::string error_part;
  } cases[] = {
      {"[]", 0, ""},
      {" \t\r\n[ ]\n ", 0, ""},
      {"[" + one + "," + one + "]", 2, ""},
      {"[" + one + "] x", std::nullopt, "syntax error"},
      {"[] []", std::nullopt, "syntax error"},
      {"[" + one, std::nullopt, "syntax error"},
      {"", std::nullopt, "syntax error"},
      {one, std::nullopt, "invalid type: map, expected a sequence"},
      // One bad record refuses the list; the good ones before it are not kept.
      {"[" + one + "," + one +
           R"(,{"path":"/d/y","size":1,"modified":"m","classification_tags":[]}])",
       std::nullopt, "missing field `name`"},
  };
  for (const auto& c : cases) {
    const auto got = file_info_list_from_text(c.text);
    // This tests whether a count is present, not whether it is non-zero: the empty lists expect 0
    // records and still take the success branch.
    if (c.records) {
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(got->size(), *c.records) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      // Only a part of the message has to appear, unlike the exact match used for single records.
      EXPECT_NE(got.error().find(c.error_part), std::string::npos) << c.text << ": " << got.error();
    }
  }
}

TEST(FileInfoListText, NestingOf128LevelsIsRefusedAnd127Read) {
  // The list is level 1 and the record level 2; an unknown key adds the rest.
  const auto nested = [](std::size_t total_depth) {
    // For 127 levels this gives 125 brackets, which with the list and the record make 127. The
    // depth passed in must be at least 2, or the unsigned subtraction wraps round to a huge count.
    const std::size_t extra = total_depth - 2;
    return R"([{"path":"/d/x","name":"x","size":1,"modified":"m","classification_tags":[],"deep":)" +
           std::string(extra, '[') + std::string(extra, ']') + "}]";
  };
  const auto ok = file_info_list_from_text(nested(127));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->size(), 1u);
  EXPECT_FALSE(file_info_list_from_text(nested(128)));
  // Far beyond the limit, the text must be refused by an ordinary error; a reader that recursed
  // once per bracket with no bound could run out of stack here.
  EXPECT_FALSE(file_info_list_from_text(std::string(100000, '[') + std::string(100000, ']')));
  // Brackets inside strings are text, not nesting.
  const auto in_text =
      file_info_list_from_text("[" + record_text('"' + std::string(200, '[') + '"') + "]");
  // The name holds 200 brackets, more than the nesting limit, so a depth count that ignored string
  // boundaries would refuse this list.
  ASSERT_TRUE(in_text) << in_text.error();
  EXPECT_EQ(in_text->front().name, std::string(200, '['));
}

TEST(FileInfoListText, ALoneSurrogateEscapeReadsAsReplacementCharacter) {
  const struct {
    std::string name_json;
    std::string name;
  } cases[] = {
      {R"("bad\udc80name.txt")", "bad\xEF\xBF\xBDname.txt"},
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("\uDBFF\u0041")",
       "\xEF\xBF\xBD"
       "A"},
      {R"("\udc00\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {R"("\ud83d\ude00 ok")", "\xF0\x9F\x98\x80 ok"},
      // An escaped backslash followed by "ud800" is plain text, not an escape.
      {R"("\\ud800")", "\\ud800"},
      {R"("q\"\ud800")", "q\"\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const auto got = file_info_list_from_text("[" + record_text(c.name_json) + "]");
    ASSERT_TRUE(got) << c.name_json << ": " << got.error();
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ(got->front().name, c.name) << c.name_json;
  }
  // The same escape in a path keeps the record too: one odd file must not empty a category.
  const auto odd_path = file_info_list_from_text(
      R"([{"path":"/d/\udcff","name":"n","size":1,"modified":"m","classification_tags":["\ud800"]}])");
  ASSERT_TRUE(odd_path) << odd_path.error();
  EXPECT_EQ(odd_path->front().path, "/d/\xEF\xBF\xBD");
  EXPECT_EQ(odd_path->front().classification_tags, std::vector<std::string>{"\xEF\xBF\xBD"});
}

// The form the scanner writes is read without a tree; it must read exactly as the full reader
// reads it, and anything near it that the short way does not know is left to the full reader.
TEST(FileInfoListText, TheScannersFormReadsAsTheFullReaderReadsIt) {
  // A record in the scanner's form: no spaces, keys in field order and last_modified present.
  // Several texts below depart from it in one detail, such as spaces, a missing key or an extra
  // one.
  const std::string a = R"({"path":"/d/a","name":"a","size":5,"modified":"2024-03-05",)"
                        R"("last_modified":1709677800,"classification_tags":["log","old"]})";
  // No outcome is listed, because the full reader supplies it for each text. The smallest signed
  // value, -9223372036854775808, is here because its digits without the sign do not fit a signed
  // 64-bit integer, so reading them first and negating afterwards would overflow.
  const std::string texts[] = {
      "[]",
      " \t[" + a + "]\r\n",
      "[" + a + "," + a + "]",
      R"([{"path":"/d/\"q\" \\ \/ \b\f\n\r\t \u00e9\u6587\u0001","name":"caf)"
      "\xC3\xA9"
      R"(","size":0,"modified":"Unknown","last_modified":null,"classification_tags":[]}])",
      R"([{"path":"p","name":"n","size":18446744073709551615,"modified":"m",)"
      R"("last_modified":-9223372036854775808,"classification_tags":[]}])",
      // Left to the full reader, which reads or refuses them.
      R"([{"path":"p","name":"n","size":18446744073709551616,"modified":"m",)"
      R"("last_modified":null,"classification_tags":[]}])",
      R"([{"path":"p","name":"n","size":01,"modified":"m","last_modified":null,)"
      R"("classification_tags":[]}])",
      R"([{"path":"p","name":"n","size":1,"modified":"m","last_modified":-0,)"
      R"("classification_tags":[]}])",
      R"([{"path":"p","name":"n","size":1.0,"modified":"m","last_modified":1e3,)"
      R"("classification_tags":[]}])",
      R"([{"path":"p","name":"n","size":1,"modified":"m","last_modified":9223372036854775808,)"
      R"("classification_tags":[]}])",
      R"([{"path": "p", "name": "n", "size": 1, "modified": "m", "last_modified": null, )"
      R"("classification_tags": []}])",
      R"([{"path":"p","name":"n","size":1,"modified":"m","classification_tags":[]}])",
      R"([{"path":"p","name":"n","size":1,"modified":"m","last_modified":null,)"
      R"("classification_tags":[],"path":"q"}])",
      R"([{"path":"\u0000","name":"\ud83d\ude00","size":1,"modified":"m","last_modified":null,)"
      R"("classification_tags":[]}])",
      "[{\"path\":\"tab\there\",\"name\":\"n\",\"size\":1,\"modified\":\"m\","
      "\"last_modified\":null,\"classification_tags\":[]}]",
      "[{\"path\":\"bad\xff\",\"name\":\"n\",\"size\":1,\"modified\":\"m\","
      "\"last_modified\":null,\"classification_tags\":[]}]",
      "[" + a + "] x",
      "[" + a + ",]",
      "[" + a,
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    // Starts as a failure and is replaced only if the text parses, so for malformed text the list
    // reader is expected to fail as well.
    json::Result<std::vector<FileInfo>> full = std::unexpected(std::string("not JSON"));
    if (auto value = json::parse(text)) full = deserialize_file_info_list(*value);
    const auto got = file_info_list_from_text(text);
    // Both must succeed or both must fail. The error texts are not compared; when the outcomes
    // differ, the message shows the error of whichever side failed. Which route read the text
    // can't be seen from here.
    ASSERT_EQ(got.has_value(), full.has_value()) << (got ? full.error() : got.error());
    if (got) {
      EXPECT_EQ(*got, *full);
    }
  }
}

TEST(FileInfoListText, WrittenRecordsReadBackUnchanged) {
  // Gathers values that writing must escape or keep apart: a three-byte character, quotes, a
  // newline, a name that is a single backslash, size zero, no time and two tags.
  FileInfo odd{"/d/\xE2\x82\xAC \"x\"\n", "\\", 0, "Unknown", std::nullopt, {"a", "b"}};
  const std::string text = json::dump_compact(file_info_list_to_ordered({report(), odd}));
  const auto got = file_info_list_from_text(text);
  ASSERT_TRUE(got) << got.error();
  // The outer parentheses are needed: without them the preprocessor would split the macro's
  // arguments at the comma inside the braces.
  EXPECT_EQ(*got, (std::vector<FileInfo>{report(), odd}));
}

}  // namespace
}  // namespace tovra::files
