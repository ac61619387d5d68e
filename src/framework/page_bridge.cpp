/*
 * Reads the calls pages send, checks them against grants, and builds the JSON and script text that
 * goes back. The outgoing texts are joined from pieces: names and errors are quoted through
 * json_string, while values, payloads and messages go in as they are and must already be valid
 * JSON. EventListeners holds the only state, a list in order of subscription: targets picks the
 * receivers, whose ids and handlers then go into event_message and event_sink_script.
 */
#include "framework/page_bridge.hpp"

#include <algorithm>
#include <limits>

namespace tovra::framework {
namespace {

constexpr std::string_view kExpected = "invalid call: expected {command, args}";

}  // namespace

std::expected<PageCall, Error> parse_page_call(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected("invalid call: " + parsed.error());
  // A text that is not an object leaves name null, so the check below covers it together with a
  // missing command.
  const json::Value* name =
      parsed->kind() == json::Value::Kind::Object ? parsed->find("command") : nullptr;
  if (name == nullptr || name->kind() != json::Value::Kind::String || name->as_string().empty())
    return std::unexpected(Error(kExpected));
  // Absent args stay null; present ones are taken whatever their kind.
  PageCall call{name->as_string(), json::Value::null(), std::nullopt};
  if (const json::Value* args = parsed->find("args")) call.args = *args;
  // A whole number can come as either kind. An unsigned one is taken only up to
  // 9223372036854775807, so the cast keeps its value; an id of another kind, such as a string,
  // fails the whole call.
  if (const json::Value* id = parsed->find("id")) {
    if (id->kind() == json::Value::Kind::Integer)
      call.id = id->as_int();
    else if (id->kind() == json::Value::Kind::Unsigned &&
             id->as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      call.id = static_cast<std::int64_t>(id->as_uint());
    else
      return std::unexpected(Error(kExpected));
  }
  return call;
}

std::string json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

std::string resolved_answer(std::string json_value) {
  // Wrapped where it lies: an answer can hold a big scan's records, and its writer leaves room.
  json_value.insert(0, "[true,");
  json_value += ']';
  return json_value;
}

std::string rejected_answer(std::string_view error) {
  return "[false," + json_string(error) + "]";
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Greedy match with one backtrack point: the last "*" seen.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching restarts just behind it:
      // for "a*c" and "abbc", resume goes 1, 2, 3 until "c" fits.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Text used up with pattern left over, beyond trailing stars, is no match.
  return p == pattern.size();
}

bool grant_allows(const std::vector<CommandGrant>& grant, std::string_view command,
                  std::string_view label) {
  // Command and window must match within the same entry; an empty grant allows nothing.
  return std::ranges::any_of(grant, [&](const CommandGrant& entry) {
    return entry.command == command &&
           std::ranges::any_of(entry.windows, [&](const std::string& pattern) {
             return glob_match(pattern, label);
           });
  });
}

std::uint64_t EventListeners::add(std::string label, std::string event, std::int64_t handler) {
  // The counter only goes up, so an id kept after its removal cannot hit a later subscription.
  const std::uint64_t id = next_id_++;
  listeners_.push_back({{std::move(label), handler, id}, std::move(event)});
  return id;
}

void EventListeners::remove(std::string_view label, std::string_view event, std::uint64_t id) {
  // All three must agree: an id given with another window's label removes nothing, and an unknown
  // one is ignored.
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.target.label == label && l.event == event && l.target.id == id;
  });
}

void EventListeners::drop(std::string_view label) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.target.label == label; });
}

std::vector<EventListeners::Target> EventListeners::targets(std::string_view label,
                                                            std::string_view event) const {
  // The targets are copies, so the list may change while the caller delivers to them.
  std::vector<Target> out;
  for (const auto& l : listeners_)
    if (l.event == event && (label.empty() || l.target.label == label)) out.push_back(l.target);
  return out;
}

std::string event_message(std::string_view event, std::uint64_t id, std::string_view payload_json) {
  return "{\"event\":" + json_string(event) + ",\"id\":" + std::to_string(id) +
         ",\"payload\":" + std::string(payload_json) + "}";
}

std::string event_sink_script(std::int64_t handler, std::string_view message_json) {
  // The message becomes a JavaScript literal in the call, so incomplete JSON would break the whole
  // script.
  return "window.__TOVRA_EVENT_SINK__ && window.__TOVRA_EVENT_SINK__(" + std::to_string(handler) +
         "," + std::string(message_json) + ");";
}

}  // namespace tovra::framework
