#include "agent/agent_popup_payload.hpp"

#include <array>

namespace tovra::agent {
namespace {

constexpr std::array<std::string_view, 7> kKeys = {
    "title", "body", "co2_g", "energy_wh", "annual_cost_eur", "findings_count", "mode"};

}  // namespace

json::Ordered agent_popup_payload_to_json(const AgentPopupPayload& payload) {
  json::Ordered out = json::Ordered::object();
  out["title"] = payload.title;
  out["body"] = payload.body;
  out["co2_g"] = json::number(payload.co2_g);
  out["energy_wh"] = json::number(payload.energy_wh);
  out["annual_cost_eur"] = json::number(payload.annual_cost_eur);
  out["findings_count"] = payload.findings_count;
  out["mode"] = json::optional_string(payload.mode);
  return out;
}

json::Result<AgentPopupPayload> agent_popup_payload_from_json(const json::Value& v) {
  // The array form may leave out only the trailing mode.
  const json::RecordShape shape{"struct AgentPopupPayload", kKeys, 6, json::Duplicates::Reject};
  auto fields = json::read_record(v, shape);
  if (!fields) return std::unexpected(fields.error());
  AgentPopupPayload out;
  json::FieldReads reads(*fields);
  // Checked in field order, whatever the order of the text.
  reads.require(0).require(1).require(2).require(3).require(4).require(5);
  reads.read(0, out.title, json::read_string)
      .read(1, out.body, json::read_string)
      .read(2, out.co2_g, json::read_f64)
      .read(3, out.energy_wh, json::read_f64)
      .read(4, out.annual_cost_eur, json::read_f64)
      .read(5, out.findings_count, json::read_u32)
      .read(6, out.mode, json::read_optional_string);
  if (!reads.ok()) return std::unexpected(reads.error());
  return out;
}

AgentPopupPayload check_in_popup_payload() {
  return {"Quick check-in",
          "I spotted 12 cleanup opportunities. Worth a minute?",
          184.0,
          470.0,
          1.31,
          12,
          std::nullopt};
}

}  // namespace tovra::agent
