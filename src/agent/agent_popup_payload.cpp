/*
 * Turns the popup's content into the JSON sent to its page and reads it back from JSON, both with
 * the same seven keys, and supplies the fixed check-in content.
 */
#include "agent/agent_popup_payload.hpp"

#include <array>

namespace tovra::agent {
namespace {

using P = AgentPopupPayload;
constexpr auto kRequired = json::Presence::Required;
// The order here is also the order of values in the array form, so mode has to stay last: it is
// the one field that may be left out there.
const auto kFields = std::array{
    json::field("title", &P::title, json::read_string, kRequired),
    json::field("body", &P::body, json::read_string, kRequired),
    json::field("co2_g", &P::co2_g, json::read_f64, kRequired),
    json::field("energy_wh", &P::energy_wh, json::read_f64, kRequired),
    json::field("annual_cost_eur", &P::annual_cost_eur, json::read_f64, kRequired),
    json::field("findings_count", &P::findings_count, json::read_u32, kRequired),
    json::field("mode", &P::mode, json::read_optional_string),
};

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
  // The array form may leave out only the trailing mode. Missing fields are checked in field
  // order, whatever the order of the text.
  return json::read_fields(v, "struct AgentPopupPayload", kFields, 6, json::Duplicates::Reject);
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
