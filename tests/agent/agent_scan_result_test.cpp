/*
 * Pins down the JSON form of an agent scan result: the text written, the records read back and the
 * wording of read errors. Text is parsed to a json::Value and handed to the record readers, while
 * the writers build an ordered tree that is then dumped. sample() supplies a filled record, and
 * many cases start from it and change a single thing. The field table reads a changed record and
 * writes it again, so one comparison covers both directions. The last tests cover the sort that
 * puts larger files first and keeps ties in their given order.
 */
#include "agent/agent_scan_result.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <ostream>

namespace tovra::agent {
namespace {

// Uses EXPECT because the fatal ASSERT macros need a function returning void. On bad text the test
// is marked failed and goes on with a default value, so the parse result is not dereferenced when
// it holds an error.
json::Value parsed(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// Joins parsing and reading, so the error in the result comes from the record reader; a syntax
// error shows up as a failed expectation in parsed() instead.
json::Result<AgentScanResult> read(const std::string& text) {
  return deserialize_agent_scan_result(parsed(text));
}

// Holds values that a careless writer or reader would damage: quotes, backslashes and a non-ASCII
// letter in texts, a size above 32 bits, the largest 32-bit process id and a negative modification
// time. The optional fields of files and startup entries occur both set and unset, and the three
// bands differ, so that swapped bands would be noticed.
AgentScanResult sample() {
  AgentScanResult r;
  r.files = {
      {"old \"disk\" image ü.iso", "C:\\Users\\u\\Downloads\\old.iso",
       "Large file not modified in 120 days", 4'700'000'000ull, 1.25, "Move to recycle bin", -1},
      {"x.tmp", "C:\\$Recycle.Bin\\S-1\\$Rabc.tmp", "In Recycle Bin", 10, 0.0,
       "Empty from Recycle Bin", std::nullopt},
  };
  r.startup = {
      {"Updater", "UpdaterRun", "C:\\Program Files\\U\\u.exe", "No usage record found",
       std::nullopt, 3.5, "Disable from startup"},
      {"Chat", "ChatApp", "C:\\c.exe", "Not launched in 40 days", 40, 0.1, "Disable from startup"},
  };
  r.processes = {{"Browser", "browser.exe", 4294967295u,
                  "Using 12.3% CPU and 512 MB RAM in background", 7.75, 12.3f, 512, 2.0,
                  "Review and close if unused"}};
  r.system = {55.5,
              61.0,
              80.25,
              std::nullopt,
              49.5,
              "warning",
              HealthBand::Healthy,
              HealthBand::Moderate,
              HealthBand::Critical};
  r.total_co2_savings_g = 7.35;
  r.total_energy_savings_kwh = 0.012;
  r.total_size_bytes = 4'700'000'010ull;
  r.scanned_at = "2026-01-05T10:00:00.123456789+00:00";
  return r;
}

// Every object turned into the array of its values, as the array form lists them.
json::Ordered as_arrays(const json::Ordered& v) {
  // Scalars end the recursion. Objects and arrays both become arrays of their converted items,
  // which works only because the ordered tree keeps the fields in the order they were written.
  if (!v.is_structured()) return v;
  json::Ordered out = json::Ordered::array();
  for (const auto& item : v) out.push_back(as_arrays(item));
  return out;
}

// Compares the whole text, so a renamed key, a changed order or added white space fails here even
// where a reader would still accept it.
TEST(AgentScanResult, WritesCompactTextInFieldOrder) {
  AgentScanResult r;
  r.processes = {{"P", "p.exe", 4294967295u, "r", 0.0, 12.3f, 1, 5.0, "a"}};
  // The unset temperature has to appear as null instead of being left out. Whole doubles keep
  // their fraction (50.0), and 1e300 stays in exponent form.
  r.system = {std::nullopt,
              50.0,
              0.1,
              88.4,
              1e300,
              "good",
              HealthBand::Critical,
              HealthBand::Healthy,
              HealthBand::Moderate};
  r.scanned_at = "t";
  EXPECT_EQ(serialize_agent_scan_result(r),
            R"({"files":[],"startup":[],"processes":[{"name":"P","raw_name":"p.exe",)"
            R"("pid":4294967295,"reason":"r","watts":0.0,"cpu_percent":12.3,"ram_mb":1,)"
            R"("co2_savings_g":5.0,"recommended_action":"a"}],"system":{"cpu_temp_c":null,)"
            R"("ram_used_percent":50.0,"disk_used_percent":0.1,"battery_health_percent":88.4,)"
            R"("uptime_hours":1e300,"overall_health":"good","ram_band":"critical",)"
            R"("disk_band":"healthy","uptime_band":"moderate"},"total_co2_savings_g":0.0,)"
            R"("total_energy_savings_kwh":0.0,"total_size_bytes":0,"scanned_at":"t"})");
}

// The field is a 32-bit float. Widened to double, 12.3f is 12.300000190734863, and those digits
// would end up in the text; the shortest digits that give the same float back are 12.3.
TEST(AgentScanResult, CpuPercentIsWrittenFromItsOwnShortestText) {
  const struct {
    // The text is what dumping the value gives. NaN and infinity have no JSON number form, so they
    // become null.
    float value;
    const char* text;
  } cases[] = {{12.3f, "12.3"},           {0.1f, "0.1"},
               {100.0f, "100.0"},         {0.0f, "0.0"},
               {100.0f / 3, "33.333332"}, {-0.5f, "-0.5"},
               {std::nanf(""), "null"},   {std::numeric_limits<float>::infinity(), "null"}};
  for (const auto& c : cases) {
    AgentProcessCandidate p;
    p.cpu_percent = c.value;
    // Only this one field is dumped, which keeps the cases independent of the rest of the record.
    EXPECT_EQ(json::dump_compact(agent_process_candidate_to_json(p)["cpu_percent"]), c.text)
        << c.value;
  }
  // Read back to the same 32-bit value, also from the widened double's digits.
  for (const char* text : {"12.3", "12.300000190734863"}) {
    // A default record supplies the other keys, since the reader refuses a process that lacks a
    // required one.
    json::Ordered o = agent_process_candidate_to_json({});
    o["cpu_percent"] = json::Ordered::parse(text);
    auto p = agent_process_candidate_from_json(json::from_ordered(o));
    ASSERT_TRUE(p) << text;
    EXPECT_EQ(p->cpu_percent, 12.3f) << text;
  }
}

// One record goes through three forms: objects, arrays without keys, and objects with null keys
// left out. All have to give back an equal record.
TEST(AgentScanResult, BothFormsReadBackToTheSameRecord) {
  const AgentScanResult r = sample();
  const std::string text = serialize_agent_scan_result(r);
  auto back = read(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, r);

  // Records can also arrive as arrays, with the position standing for the key. The conversion is
  // applied at every level, so the nested files, processes and summary are read in that form too.
  const json::Ordered arrays = as_arrays(agent_scan_result_to_json(r));
  auto from_arrays = read(json::dump_compact(arrays));
  ASSERT_TRUE(from_arrays) << from_arrays.error();
  EXPECT_EQ(*from_arrays, r);

  // The page may drop keys whose value is null.
  json::Ordered dropped = agent_scan_result_to_json(r);
  // The three keys erased are ones that sample() leaves unset, so removing them loses nothing and
  // the result can still be compared with the full record.
  dropped["files"][1].erase("last_modified");
  dropped["startup"][0].erase("last_used_days_ago");
  dropped["system"].erase("battery_health_percent");
  auto from_dropped = read(json::dump_compact(dropped));
  ASSERT_TRUE(from_dropped) << from_dropped.error();
  EXPECT_EQ(*from_dropped, r);
}

// Writing never fails on such a number, but the null can be read back only where the field is
// optional. The temperature returns as unset, while the total, a required number, makes the read
// fail.
TEST(AgentScanResult, NonFiniteNumbersAreWrittenAsNull) {
  AgentScanResult r = sample();
  r.system.cpu_temp_c = std::numeric_limits<double>::infinity();
  const std::string with_null_temp = serialize_agent_scan_result(r);
  EXPECT_NE(with_null_temp.find(R"("cpu_temp_c":null)"), std::string::npos);
  auto back = read(with_null_temp);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->system.cpu_temp_c, std::nullopt);

  r.total_co2_savings_g = std::nan("");
  const std::string with_null_total = serialize_agent_scan_result(r);
  EXPECT_NE(with_null_total.find(R"("total_co2_savings_g":null)"), std::string::npos);
  EXPECT_EQ(read(with_null_total).error(), "invalid type: null, expected f64");
}

// Reads `v` as the named record and writes it again, so a case can look at any field.
json::Result<json::Ordered> read_as(std::string_view record, const json::Value& v) {
  // Passes a read error through unchanged, or writes the record that was read. Both parameters are
  // generic because each record type has its own reader and writer.
  const auto rewrite = [](const auto& r, auto writer) -> json::Result<json::Ordered> {
    if (!r) return std::unexpected(r.error());
    return writer(*r);
  };
  if (record == "file")
    return rewrite(agent_file_candidate_from_json(v), agent_file_candidate_to_json);
  if (record == "startup")
    return rewrite(agent_startup_candidate_from_json(v), agent_startup_candidate_to_json);
  if (record == "process")
    return rewrite(agent_process_candidate_from_json(v), agent_process_candidate_to_json);
  if (record == "summary")
    return rewrite(agent_system_summary_from_json(v), agent_system_summary_to_json);
  // Any other name is taken as the whole result, so a mistyped record name would be read as one.
  return rewrite(deserialize_agent_scan_result(v), agent_scan_result_to_json);
}

// One field of one record replaced (or removed, when `value` is nullptr) in the sample; the
// outcome is the error text, or the field as written again after reading.
struct FieldCase {
  // Has to be one of the keys of the map in the test below, whose lookup throws on an unknown
  // name.
  const char* record;
  const char* key;
  // JSON text, so a string value carries its own quotes: "\"50\"" is a string and "50" a number.
  const char* value;
  const char* error;    // nullptr: the read succeeds
  const char* written;  // with success: the field as written again, or "(absent)"
};

// GoogleTest finds this function by argument-dependent lookup and uses it to show the parameter of
// a failed case; without it the struct would be printed as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.record << "." << c.key << " = " << (c.value ? c.value : "(missing)");
}

// Empty because the cases need no shared setup; it only ties the parameter type to the tests.
class FieldTable : public ::testing::TestWithParam<FieldCase> {};

// Takes the matching part of the sample, changes one key, reads the part on its own and compares
// either the error or the rewritten field.
TEST_P(FieldTable, ReadsOrFailsAsExpected) {
  const FieldCase& c = GetParam();
  const json::Ordered whole = agent_scan_result_to_json(sample());
  // Each part is a valid record before the change, so an error can only come from the changed key.
  const std::map<std::string, json::Ordered> bases = {{"file", whole["files"][0]},
                                                      {"startup", whole["startup"][0]},
                                                      {"process", whole["processes"][0]},
                                                      {"summary", whole["system"]},
                                                      {"result", whole}};
  // Changed on the parsed tree, so a number keeps the text it was written with.
  json::Value v = json::from_ordered(bases.at(c.record));
  auto& members = v.members();
  // The old member has to go first: appending a second one with the same key would give a
  // duplicate field error instead of the one the case expects. Putting the new member last is
  // harmless, as objects are read by key and not by position.
  std::erase_if(members, [&](const json::Value::Member& m) { return m.first == c.key; });
  if (c.value != nullptr) members.emplace_back(c.key, parsed(c.value));
  const json::Result<json::Ordered> back = read_as(c.record, v);
  if (c.error != nullptr) {
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error(), c.error);
  } else {
    ASSERT_TRUE(back) << back.error();
    // Unknown keys are not written again.
    EXPECT_EQ(back->contains(c.key) ? back->at(c.key).dump() : "(absent)", c.written);
  }
}

// Rows with an error stop after it, which leaves `written` null and unused. Integers need an
// integer literal, so even 1024.0 is refused, whereas fractional fields take whole numbers and
// write 50 back as 50.0. Range limits are tried at the edge: 4294967295 fits a process id,
// 4294967296 does not. A missing or null value passes only for optional fields, and those are
// written back as null.
INSTANTIATE_TEST_SUITE_P(
    AgentScanResult, FieldTable,
    ::testing::Values(
        // Numbers.
        FieldCase{"file", "size_bytes", "1024", nullptr, "1024"},
        FieldCase{"file", "size_bytes", "18446744073709551615", nullptr, "18446744073709551615"},
        FieldCase{"file", "size_bytes", "1024.0",
                  "invalid type: floating point `1024.0`, expected u64"},
        FieldCase{"file", "size_bytes", "1e3", "invalid type: floating point `1e3`, expected u64"},
        FieldCase{"file", "size_bytes", "-1", "invalid value: integer `-1`, expected u64"},
        FieldCase{"file", "last_modified", "-1", nullptr, "-1"},
        FieldCase{"file", "last_modified", "null", nullptr, "null"},
        FieldCase{"file", "last_modified", nullptr, nullptr, "null"},
        FieldCase{"file", "last_modified", "1.5",
                  "invalid type: floating point `1.5`, expected i64"},
        FieldCase{"file", "last_modified", "9223372036854775808",
                  "invalid value: integer `9223372036854775808`, expected i64"},
        FieldCase{"file", "co2_savings_g", "-3", nullptr, "-3.0"},
        FieldCase{"process", "pid", "4294967295", nullptr, "4294967295"},
        FieldCase{"process", "pid", "4294967296",
                  "invalid value: integer `4294967296`, expected u32"},
        FieldCase{"process", "pid", "-1", "invalid value: integer `-1`, expected u32"},
        FieldCase{"process", "pid", "12.0", "invalid type: floating point `12.0`, expected u32"},
        FieldCase{"process", "cpu_percent", "50", nullptr, "50.0"},
        FieldCase{"process", "cpu_percent", "\"50\"", "invalid type: string \"50\", expected f32"},
        FieldCase{"process", "ram_mb", "null", "invalid type: null, expected u64"},
        FieldCase{"summary", "cpu_temp_c", "null", nullptr, "null"},
        FieldCase{"summary", "cpu_temp_c", nullptr, nullptr, "null"},
        FieldCase{"summary", "battery_health_percent", "97", nullptr, "97.0"},
        FieldCase{"summary", "uptime_hours", "null", "invalid type: null, expected f64"},
        FieldCase{"result", "total_co2_savings_g", "5", nullptr, "5.0"},
        FieldCase{"result", "total_size_bytes", "-5", "invalid value: integer `-5`, expected u64"},
        // Texts and required keys.
        FieldCase{"file", "name", nullptr, "missing field `name`"},
        FieldCase{"file", "path", "null", "invalid type: null, expected a string"},
        FieldCase{"startup", "name", nullptr, "missing field `name`"},
        FieldCase{"startup", "raw_name", nullptr, "missing field `raw_name`"},
        FieldCase{"startup", "raw_name", "\"\"", nullptr, "\"\""},
        FieldCase{"startup", "last_used_days_ago", nullptr, nullptr, "null"},
        FieldCase{"startup", "last_used_days_ago", "-2",
                  "invalid value: integer `-2`, expected u64"},
        FieldCase{"process", "raw_name", nullptr, "missing field `raw_name`"},
        FieldCase{"process", "recommended_action", nullptr, "missing field `recommended_action`"},
        FieldCase{"summary", "overall_health", "\"unknown\"", nullptr, "\"unknown\""},
        FieldCase{"result", "scanned_at", "0", "invalid type: integer `0`, expected a string"},
        // Bands.
        FieldCase{"summary", "ram_band", "\"moderate\"", nullptr, "\"moderate\""},
        FieldCase{"summary", "ram_band", nullptr, "missing field `ram_band`"},
        FieldCase{"summary", "uptime_band", "\"Healthy\"",
                  "unknown variant `Healthy`, expected one of `healthy`, `moderate`, `critical`"},
        FieldCase{"summary", "disk_band", "\"good\"",
                  "unknown variant `good`, expected one of `healthy`, `moderate`, `critical`"},
        FieldCase{"summary", "disk_band", "2",
                  "invalid type: integer `2`, expected enum HealthBand"},
        // Nested records and lists.
        FieldCase{"result", "system", nullptr, "missing field `system`"},
        FieldCase{"result", "system", "null",
                  "invalid type: null, expected struct AgentSystemSummary"},
        FieldCase{"result", "system", "\"ok\"",
                  "invalid type: string \"ok\", expected struct AgentSystemSummary"},
        FieldCase{"result", "files", "[]", nullptr, "[]"},
        FieldCase{"result", "files", "null", "invalid type: null, expected a sequence"},
        FieldCase{"result", "files", "{}", "invalid type: map, expected a sequence"},
        FieldCase{"result", "startup", "[7]",
                  "invalid type: integer `7`, expected struct AgentStartupCandidate"},
        FieldCase{
            "result", "files", R"([["a","b","c",1,2.5,"d",null]])", nullptr,
            R"([{"name":"a","path":"b","reason":"c","size_bytes":1,"co2_savings_g":2.5,"recommended_action":"d","last_modified":null}])"},
        // Unknown keys are skipped whatever their value.
        FieldCase{"result", "extra", "{\"a\":[1,{}]}", nullptr, "(absent)"},
        FieldCase{"summary", "Ram_Band", "7", nullptr, "(absent)"},
        FieldCase{"file", "notes", "null", nullptr, "(absent)"}));

// Covers faults that involve several keys or the outermost value, where it matters which of them
// is reported.
TEST(AgentScanResult, WholeRecordErrors) {
  const json::Ordered whole = agent_scan_result_to_json(sample());
  // Works on a copy, so each case starts from the intact sample and changes do not add up.
  const auto with = [&](auto change) {
    json::Ordered o = whole;
    change(o);
    return json::dump_compact(o);
  };
  const struct {
    // Faulty values are reported in the order of the text: with scanned_at before files, the error
    // is about scanned_at. Missing keys are reported in field order, so an empty object names
    // `files`. An array that is too short is refused by its length first: the {} in the case with
    // 7 items lacks required summary fields, yet the length is what is reported.
    std::string text;
    const char* error;
  } cases[] = {
      {"null", "invalid type: null, expected struct AgentScanResult"},
      {"\"scan\"", "invalid type: string \"scan\", expected struct AgentScanResult"},
      {"{}", "missing field `files`"},
      // A faulty value is reported before keys that are missing.
      {R"({"system":null})", "invalid type: null, expected struct AgentSystemSummary"},
      {R"({"scanned_at":1,"files":null})", "invalid type: integer `1`, expected a string"},
      {with([](json::Ordered& o) {
         // Two keys are removed to show that only the first in field order is named.
         o.erase("files");
         o.erase("system");
       }),
       "missing field `files`"},
      // Keys match exactly, so "Files" leaves `files` missing.
      {with([](json::Ordered& o) {
         o["Files"] = o["files"];
         o.erase("files");
       }),
       "missing field `files`"},
      {"[[],[],[],{},1,2,3]", "invalid length 7, expected struct AgentScanResult with 8 elements"},
      {R"([[],[],[],[null,1,2,null,3,"good","healthy","healthy","healthy"],1,2,3,"t",null])",
       "invalid length 9, expected fewer elements in array"},
      // One bad process among good ones fails the whole record.
      {with([](json::Ordered& o) {
         // The bad entry stands between two good ones, so a reader that checked only the first or
         // last item, or skipped bad ones, would be caught.
         json::Ordered bad = o["processes"][0];
         bad["pid"] = -1;
         o["processes"] = {o["processes"][0], bad, o["processes"][0]};
       }),
       "invalid value: integer `-1`, expected u32"},
  };
  for (const auto& c : cases) {
    auto r = read(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// In an array there are no keys to tell which field is absent, so optional fields need an explicit
// null. A file with 6 items fails although only last_modified is missing, which the object form
// allows.
TEST(AgentScanResult, ArrayFormsMustHoldEveryField) {
  const struct {
    const char* record;
    const char* text;
    const char* outcome;  // the error, or the record written again
  } cases[] = {
      {"file", R"(["a","b","c",1,2,"d",null])",
       R"({"name":"a","path":"b","reason":"c","size_bytes":1,"co2_savings_g":2.0,)"
       R"("recommended_action":"d","last_modified":null})"},
      {"file", R"(["a","b","c",1,2,"d"])",
       "invalid length 6, expected struct AgentFileCandidate with 7 elements"},
      {"file", R"(["a","b","c",1,2,"d",null,null])",
       "invalid length 8, expected fewer elements in array"},
      {"startup", R"(["Updater"])",
       "invalid length 1, expected struct AgentStartupCandidate with 7 elements"},
      {"startup", R"(["a","b","c","d",5,1])",
       "invalid length 6, expected struct AgentStartupCandidate with 7 elements"},
      {"process", R"(["a","b",1,"c",1,2,3,4])",
       "invalid length 8, expected struct AgentProcessCandidate with 9 elements"},
      {"summary", R"([null,1,2,null,3,"good"])",
       "invalid length 6, expected struct AgentSystemSummary with 9 elements"},
      {"summary", R"([null,1,2,null,3])",
       "invalid length 5, expected struct AgentSystemSummary with 9 elements"},
      {"summary", R"([null,1,2,4.5,3,"good","healthy","moderate","critical"])",
       R"({"cpu_temp_c":null,"ram_used_percent":1.0,"disk_used_percent":2.0,)"
       R"("battery_health_percent":4.5,"uptime_hours":3.0,"overall_health":"good",)"
       R"("ram_band":"healthy","disk_band":"moderate","uptime_band":"critical"})"},
  };
  for (const auto& c : cases) {
    // Puts success and failure into one string, so a single column of the table serves for both.
    const auto r = read_as(c.record, parsed(c.text));
    EXPECT_EQ(r ? json::dump_compact(*r) : r.error(), c.outcome) << c.text;
  }
}

TEST(AgentScanResult, RepeatedKeysAreRefusedUnlessTheCallerLetsTheLaterCount) {
  const std::string text = R"({"name":"a","path":"b","reason":"c","size_bytes":1,"size_bytes":2,)"
                           R"("co2_savings_g":0,"recommended_action":"d"})";
  // A repeated key is refused by default even though both values are valid integers.
  EXPECT_EQ(agent_file_candidate_from_json(parsed(text)).error(), "duplicate field `size_bytes`");
  auto later = agent_file_candidate_from_json(parsed(text), json::Duplicates::LaterWins);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->size_bytes, 2u);

  // The mode reaches the records inside the result.
  json::Ordered whole = agent_scan_result_to_json(sample());
  std::string nested = json::dump_compact(whole);
  // The text replaced, key and value with quotes and colon, is 20 characters long: 10 + 1 + 9.
  // Neither new value equals the original "healthy", so the result shows which one was used.
  nested.replace(nested.find(R"("ram_band":"healthy")"), 20,
                 R"("ram_band":"critical","ram_band":"moderate")");
  EXPECT_EQ(read(nested).error(), "duplicate field `ram_band`");
  // Moderate comes second in the text and has to win over critical.
  auto nested_later = agent_scan_result_from_json(parsed(nested), json::Duplicates::LaterWins);
  ASSERT_TRUE(nested_later) << nested_later.error();
  EXPECT_EQ(nested_later->system.ram_band, HealthBand::Moderate);
}

TEST(SortAgentFileCandidates, LargestFirstAndStable) {
  // Sets only name and size: the size decides the order, and the name shows which of several equal
  // sizes ended up where.
  const auto files = [](std::initializer_list<std::pair<std::uint64_t, const char*>> items) {
    std::vector<AgentFileCandidate> out;
    for (const auto& [size, name] : items) {
      AgentFileCandidate c;
      c.name = name;
      c.size_bytes = size;
      out.push_back(c);
    }
    return out;
  };
  // As a signed number this value would be -1 and 1ull << 63 the lowest of all, so a signed
  // comparison would put both behind 1.
  const std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::vector<AgentFileCandidate> input, sorted;
  } cases[] = {
      {files({{5, "a"}, {9, "b"}, {5, "c"}, {1, "d"}}),
       files({{9, "b"}, {5, "a"}, {5, "c"}, {1, "d"}})},
      {files({{3, "z"}, {3, "y"}, {3, "x"}, {4, "w"}, {3, "v"}}),
       files({{4, "w"}, {3, "z"}, {3, "y"}, {3, "x"}, {3, "v"}})},
      // Compared as unsigned: the largest values do not wrap to negatives.
      {files({{1, "small"}, {kMax, "max"}, {1ull << 63, "half"}}),
       files({{kMax, "max"}, {1ull << 63, "half"}, {1, "small"}})},
      {files({{7, "only"}}), files({{7, "only"}})},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // The sort works in place and the table is const, so it needs a copy.
    auto list = c.input;
    sort_agent_file_candidates_by_size(list);
    EXPECT_EQ(list, c.sorted);
  }
}

TEST(SortAgentFileCandidates, StableOnLongListsWithManyTies) {
  // Long enough that an unstable sort would reorder equal sizes.
  std::vector<AgentFileCandidate> list(200);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The sizes cycle through 0, 2, 4, 1, 3, which gives 40 files of each size spread over the
    // whole list.
    list[i].size_bytes = (i * 7) % 5;
    // Keeps the original position, which the check below needs to tell equal sizes apart.
    list[i].path = std::to_string(i);
  }
  sort_agent_file_candidates_by_size(list);
  for (std::size_t i = 1; i < list.size(); ++i) {
    // Comparing neighbours is enough: if each pair is in order, so is the list. Among equal sizes
    // the original positions have to rise.
    const auto &before = list[i - 1], &after = list[i];
    ASSERT_GE(before.size_bytes, after.size_bytes) << i;
    if (before.size_bytes == after.size_bytes) {
      ASSERT_LT(std::stoul(before.path), std::stoul(after.path)) << i;
    }
  }
}

}  // namespace
}  // namespace tovra::agent
