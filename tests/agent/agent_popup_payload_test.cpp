/*
 * Checks the JSON form of the agent popup's payload in both directions. Texts are parsed and
 * handed to the payload reader, whose value or exact error message is compared; payloads are
 * written as compact text and compared character by character. The last test joins both ways and
 * expects an equal payload back.
 */
#include "agent/agent_popup_payload.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tovra::agent {
namespace {

// Expects `text` to be valid JSON, so that an error in the result comes from the payload reader
// and not from the parser.
json::Result<AgentPopupPayload> read(const char* text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return agent_popup_payload_from_json(*v);
}

// The rows meet the limits of `findings_count` from both sides: 4294967295 reads, while 4294967296
// and -1 are refused, as is 3.0 although it is whole. In the array form the seventh element, the
// mode, may be left out, so six elements read and five do not.
TEST(PopupPayload, ReadTable) {
  const struct {
    const char* text;
    const char* error;  // nullptr: reads
  } cases[] = {
      // Any key order, an unknown key of any value skipped.
      {R"({"mode":"smart_alert","findings_count":0,"annual_cost_eur":-1,"energy_wh":2.5,)"
       R"("co2_g":3,"body":"b","title":"t","extra":{"deep":[1,2]}})",
       nullptr},
      {R"({"title":"t","body":"b","co2_g":1,"energy_wh":1,"annual_cost_eur":1,)"
       R"("findings_count":4294967295,"mode":null})",
       nullptr},
      // Field order decides which missing field is named, not the order of the text.
      {R"({"body":"b","energy_wh":1,"annual_cost_eur":1,"findings_count":1})",
       "missing field `title`"},
      {R"({"title":"t","body":"b","co2_g":1,"energy_wh":1,"annual_cost_eur":1})",
       "missing field `findings_count`"},
      // A bad value is reported before a missing field.
      {R"({"body":"b","co2_g":"1","energy_wh":1,"annual_cost_eur":1,"findings_count":1})",
       "invalid type: string \"1\", expected f64"},
      {R"({"title":"t","body":"b","co2_g":1,"energy_wh":1,"annual_cost_eur":1,)"
       R"("findings_count":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"title":"t","body":"b","co2_g":1,"energy_wh":1,"annual_cost_eur":1,"findings_count":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"title":"t","body":"b","co2_g":1,"energy_wh":1,"annual_cost_eur":1,"findings_count":3.0})",
       "invalid type: floating point `3.0`, expected u32"},
      {R"({"title":"t","body":"b","co2_g":1,"energy_wh":1,"annual_cost_eur":1,"findings_count":1,)"
       R"("mode":7})",
       "invalid type: integer `7`, expected a string"},
      {R"({"title":"t","title":"u","body":"b","co2_g":1,"energy_wh":1,"annual_cost_eur":1,)"
       R"("findings_count":1})",
       "duplicate field `title`"},
      {R"({"title":null,"body":"b","co2_g":1,"energy_wh":1,"annual_cost_eur":1,"findings_count":1})",
       "invalid type: null, expected a string"},
      {R"(["t","b",1,2,3,4])", nullptr},
      {R"(["t","b",1,2,3,4,"smart_alert"])", nullptr},
      {R"(["t","b",1,2,3])", "invalid length 5, expected struct AgentPopupPayload with 7 elements"},
      {R"(["t","b",1,2,3,4,null,5])", "invalid length 8, expected fewer elements in array"},
      {R"(["t","b",1,2,"3",4])", "invalid type: string \"3\", expected f64"},
      {R"("t")", "invalid type: string \"t\", expected struct AgentPopupPayload"},
      {"null", "invalid type: null, expected struct AgentPopupPayload"},
  };
  for (const auto& c : cases) {
    auto p = read(c.text);
    if (c.error == nullptr) {
      EXPECT_TRUE(p) << c.text << ": " << (p ? "" : p.error());
    } else {
      // Must stop here when the text was read after all, because `error()` may only be asked of a
      // failed result.
      ASSERT_FALSE(p) << c.text;
      EXPECT_EQ(p.error(), c.error) << c.text;
    }
  }
}

// The object and array forms must give the same struct. Whole numbers become doubles, negative
// figures are kept, and a null mode reads as an empty optional.
TEST(PopupPayload, ValuesReadAsGiven) {
  auto object =
      read(R"({"title":"Hi","body":"b","co2_g":184,"energy_wh":-2,"annual_cost_eur":0.125,)"
           R"("findings_count":0,"mode":null})");
  ASSERT_TRUE(object);
  // Exact comparison of the doubles works because 184, -2 and 0.125 have exact binary forms.
  EXPECT_EQ(*object, (AgentPopupPayload{"Hi", "b", 184.0, -2.0, 0.125, 0, std::nullopt}));
  auto array = read(R"(["Hi","b",184,-2,0.125,4294967295,"smart_alert"])");
  ASSERT_TRUE(array);
  EXPECT_EQ(*array, (AgentPopupPayload{"Hi", "b", 184.0, -2.0, 0.125, 4294967295u, "smart_alert"}));
}

TEST(PopupPayload, WriterKeepsFieldOrderAndNumberRules) {
  // Whole doubles keep their `.0` while the integer count has none, and an empty mode is written
  // as null instead of being left out.
  EXPECT_EQ(json::dump_compact(agent_popup_payload_to_json(check_in_popup_payload())),
            R"({"title":"Quick check-in","body":"I spotted 12 cleanup opportunities. Worth a )"
            R"(minute?","co2_g":184.0,"energy_wh":470.0,"annual_cost_eur":1.31,)"
            R"("findings_count":12,"mode":null})");

  // JSON has no form for NaN or infinity, so both are expected as null.
  const AgentPopupPayload odd{"a",
                              "b",
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              0.1,
                              3,
                              "smart_alert"};
  EXPECT_EQ(json::dump_compact(agent_popup_payload_to_json(odd)),
            R"({"title":"a","body":"b","co2_g":null,"energy_wh":null,"annual_cost_eur":0.1,)"
            R"("findings_count":3,"mode":"smart_alert"})");
}

TEST(PopupPayload, WrittenPayloadReadsBack) {
  const AgentPopupPayload p{"Ünïcode \"quoted\"", "line\nbreak", 1e-300, 12345678.9, 1.31, 7,
                            "smart_alert"};
  const std::string text = json::dump_compact(agent_popup_payload_to_json(p));
  auto back = read(text.c_str());
  ASSERT_TRUE(back) << text;
  EXPECT_EQ(*back, p);
}

}  // namespace
}  // namespace tovra::agent
