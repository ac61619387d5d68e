/*
 * Checks how a run history entry is read from JSON, as an object with named fields or as an array
 * of five, and how it is written back. The read helper parses a text and passes the value to the
 * conversion, whose result carries either the entry or an error message.
 */
#include "record/agent_run_history_entry.hpp"

#include <gtest/gtest.h>

namespace tovra::record {
namespace {

// The text must be valid JSON, since the parsed value is used right after the check; faults of
// content come back as the result's error.
json::Result<AgentRunHistoryEntry> read(const char* text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return agent_run_history_entry_from_json(*v);
}

TEST(RunHistoryEntry, ReadTable) {
  // The first row leaves out total_energy_savings_kwh and still reads, so that field is optional
  // in an object. An array has no names to tell what is absent, so four elements are refused as
  // well as six.
  const struct {
    const char* text;
    const char* error;  // nullptr: reads
  } cases[] = {
      {R"({"scanned_at":"t","total_co2_savings_g":1,"total_size_bytes":2,"candidate_count":3})",
       nullptr},
      {R"({"scanned_at":"t","total_co2_savings_g":1,"candidate_count":3})",
       "missing field `total_size_bytes`"},
      {R"({"scanned_at":"t","total_co2_savings_g":1,"total_size_bytes":1.5,"candidate_count":3})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"scanned_at":"t","total_co2_savings_g":1,"total_size_bytes":-1,"candidate_count":3})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"scanned_at":"t","total_co2_savings_g":1,"total_size_bytes":1,"candidate_count":null})",
       "invalid type: null, expected u64"},
      {R"({"scanned_at":null,"total_co2_savings_g":1,"total_size_bytes":1,"candidate_count":1})",
       "invalid type: null, expected a string"},
      {R"({"scanned_at":"t","scanned_at":"u","total_co2_savings_g":1,"total_size_bytes":1,"candidate_count":1})",
       "duplicate field `scanned_at`"},
      {R"(["t",1,2,3])", "invalid length 4, expected struct AgentRunHistoryEntry with 5 elements"},
      {R"(["t",1,2,3,4,5])", "invalid length 6, expected fewer elements in array"},
      {R"("t")", "invalid type: string \"t\", expected struct AgentRunHistoryEntry"},
      {"null", "invalid type: null, expected struct AgentRunHistoryEntry"},
  };
  for (const auto& c : cases) {
    auto e = read(c.text);
    if (c.error == nullptr) {
      EXPECT_TRUE(e) << c.text;
    } else {
      // Ends the whole test if a bad text reads, because error() is meaningful only on a failed
      // result.
      ASSERT_FALSE(e) << c.text;
      EXPECT_EQ(e.error(), c.error);
    }
  }
}

TEST(RunHistoryEntry, DefaultsAndIntegerConversion) {
  auto e = read(
      R"({"scanned_at":"t","total_co2_savings_g":12,"total_size_bytes":2,"candidate_count":3})");
  ASSERT_TRUE(e);
  // The JSON integer 12 must be accepted for a floating-point field.
  EXPECT_EQ(e->total_co2_savings_g, 12.0);
  EXPECT_EQ(e->total_energy_savings_kwh, 0.0);
}

TEST(RunHistoryEntry, BothFormsRoundTrip) {
  // 18446744073709551615 is 2^64 - 1, the largest u64. A double would round it to 2^64, so the
  // round trip shows that the size stays an integer throughout.
  const AgentRunHistoryEntry entry{"2026-12-14T09:15:00Z", 12.5, 0.0, 18446744073709551615ull, 7};
  const std::string text = json::dump_compact(agent_run_history_entry_to_json(entry));
  EXPECT_EQ(
      text,
      R"({"scanned_at":"2026-12-14T09:15:00Z","total_co2_savings_g":12.5,)"
      R"("total_energy_savings_kwh":0.0,"total_size_bytes":18446744073709551615,"candidate_count":7})");
  auto back = read(text.c_str());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, entry);
  // Elements go by position, in the order of the struct's initialiser above; the integer 0 reads
  // as 0.0 kWh.
  auto from_array = read(R"(["2026-12-14T09:15:00Z",12.5,0,18446744073709551615,7])");
  ASSERT_TRUE(from_array);
  EXPECT_EQ(*from_array, entry);
}

}  // namespace
}  // namespace tovra::record
