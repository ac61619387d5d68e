#pragma once
// The content of one appearance of the agent's popup: what the popup page renders.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace tovra::agent {

struct AgentPopupPayload {
  std::string title;
  std::string body;
  double co2_g = 0.0;
  double energy_wh = 0.0;
  double annual_cost_eur = 0.0;
  std::uint32_t findings_count = 0;
  std::optional<std::string> mode;  // "smart_alert" selects the page's alert layout
  bool operator==(const AgentPopupPayload&) const = default;
};

// The mode the smart alerts put into their payloads.
inline constexpr const char* kSmartAlertMode = "smart_alert";

// All seven keys in field order; an absent mode and a non-finite figure are written as null.
json::Ordered agent_popup_payload_to_json(const AgentPopupPayload& payload);
// Strict: every field but `mode` is required and no field may appear twice.
json::Result<AgentPopupPayload> agent_popup_payload_from_json(const json::Value& v);

// The fixed content of the check-in command.
AgentPopupPayload check_in_popup_payload();

}  // namespace tovra::agent
