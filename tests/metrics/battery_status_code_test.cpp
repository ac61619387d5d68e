#include "metrics/battery_status_code.hpp"

#include <gtest/gtest.h>

#include "metrics/live_metrics.hpp"

namespace tovra::metrics {
namespace {

struct CodeCase {
  std::optional<std::uint64_t> code;
  std::optional<std::string_view> text;
  bool not_draining;
};

// Win32_Battery's documented codes. Code 2 is on mains without necessarily charging, 4 and 5 are
// low and critical without charging, 11 (partially charged) says nothing of the flow.
TEST(BatteryStatusCode, EveryReaderTakesTheDocumentedMeaning) {
  const CodeCase cases[] = {
      {std::nullopt, std::nullopt, false},
      {0, std::nullopt, false},
      {1, "Discharging", false},
      {2, std::nullopt, true},
      {3, "Full", true},
      {4, "Discharging", false},
      {5, "Discharging", false},
      {6, "Charging", true},
      {7, "Charging", true},
      {8, "Charging", true},
      {9, "Charging", true},
      {10, std::nullopt, false},
      {11, std::nullopt, false},
      {12, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto flow = battery_flow(c.code);
    const auto label = c.code ? std::to_string(*c.code) : "none";
    EXPECT_EQ(battery_flow_text(flow), c.text) << label;
    EXPECT_EQ(battery_not_draining(flow), c.not_draining) << label;
    // The live metrics read the same table.
    const std::string output = c.code ? R"({"EstimatedChargeRemaining":30,"BatteryStatus":)" +
                                            std::to_string(*c.code) + R"(,"EstimatedRunTime":95})"
                                      : R"({"EstimatedChargeRemaining":30,"EstimatedRunTime":95})";
    const auto battery = battery_from_query_output(output);
    ASSERT_TRUE(battery) << label;
    EXPECT_EQ(battery->is_charging, c.not_draining) << label;
    // A battery being drained shows its run time.
    EXPECT_EQ(battery->minutes_remaining.has_value(), !c.not_draining) << label;
  }
}

}  // namespace
}  // namespace tovra::metrics
