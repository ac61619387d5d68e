#include "metrics/battery_status_code.hpp"

namespace tovra::metrics {

BatteryFlow battery_flow(std::optional<std::uint64_t> code) {
  if (!code) return BatteryFlow::Unknown;
  switch (*code) {
    case 1:
    case 4:
    case 5:
      return BatteryFlow::Discharging;
    case 2:
      return BatteryFlow::OnMains;
    case 3:
      return BatteryFlow::Full;
    case 6:
    case 7:
    case 8:
    case 9:
      return BatteryFlow::Charging;
    default:
      return BatteryFlow::Unknown;
  }
}

std::optional<std::string_view> battery_flow_text(BatteryFlow flow) {
  switch (flow) {
    case BatteryFlow::Discharging:
      return "Discharging";
    case BatteryFlow::Full:
      return "Full";
    case BatteryFlow::Charging:
      return "Charging";
    case BatteryFlow::OnMains:
    case BatteryFlow::Unknown:
      break;
  }
  return std::nullopt;
}

bool battery_not_draining(BatteryFlow flow) {
  return flow == BatteryFlow::OnMains || flow == BatteryFlow::Full || flow == BatteryFlow::Charging;
}

}  // namespace tovra::metrics
