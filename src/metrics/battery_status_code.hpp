#pragma once
// One reading of Win32_Battery's BatteryStatus code for every reader: the battery page, the battery
// report and the live metrics. The codes are the documented ones: 1 discharging; 2 on mains, so
// nothing is discharged, though not necessarily charging; 3 fully charged; 4 low and 5 critical
// (without charging, unlike 8 and 9); 6 to 9 charging (with high, low or critical charge);
// 10 undefined; 11 partially charged, which says nothing of where the power flows.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovra::metrics {

enum class BatteryFlow { Discharging, OnMains, Full, Charging, Unknown };

BatteryFlow battery_flow(std::optional<std::uint64_t> code);

// "Discharging", "Full" or "Charging"; none when the code does not say (on mains without charging
// included: showing it as either would be wrong).
std::optional<std::string_view> battery_flow_text(BatteryFlow flow);

// Whether the battery is not being drained: on mains, full or charging.
bool battery_not_draining(BatteryFlow flow);

}  // namespace tovra::metrics
