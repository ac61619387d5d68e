#pragma once
// The page bridge as every desktop backend speaks it: a page's call message, the answer texts,
// who may call a framework command, the event subscriptions of the pages and the messages that
// carry events to them. Only the transport (a script message handler, a web message) is the
// backend's own.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "framework/application.hpp"

namespace tovra::framework {

// A page's call: the command's name, its arguments, and the number the page gave the call where
// the transport needs one to match the answer (none when it is absent).
struct PageCall {
  std::string command;
  json::Value args;
  std::optional<std::int64_t> id;
};

// Reads the text a page sends for a call: {"command": "...", "args": {...}} and an optional whole
// "id". An error ("invalid call: ...") for anything else.
std::expected<PageCall, Error> parse_page_call(std::string_view text);

// The answer texts the page-side script reads: [true, value] or [false, "error text"].
std::string resolved_answer(std::string json_value);
std::string rejected_answer(std::string_view error);

// What a call that its command let go without answering is rejected with.
inline constexpr std::string_view kUnanswered = "the call ended without an answer";

// Error texts may carry any bytes (paths); the page gets valid JSON all the same.
std::string json_string(std::string_view text);

// True when `text` matches the glob `pattern` ("*" any run of characters, "?" one character).
bool glob_match(std::string_view pattern, std::string_view text);

// True when the grant lists `command` for a window pattern that matches `label`.
bool grant_allows(const std::vector<CommandGrant>& grant, std::string_view command,
                  std::string_view label);

// The pages' subscriptions to host events, by window label. Event loop's thread only.
class EventListeners {
 public:
  struct Target {
    std::string label;
    std::int64_t handler = 0;  // the page's own number for its handler
    std::uint64_t id = 0;      // the subscription's number, which the page ends it with
  };
  // Returns the new subscription's id (1, 2, ...; never reused).
  std::uint64_t add(std::string label, std::string event, std::int64_t handler);
  void remove(std::string_view label, std::string_view event, std::uint64_t id);
  // A window's document went away: its subscriptions end with it.
  void drop(std::string_view label);
  // The subscriptions `event` reaches when sent to window `label` ("" = every window), in the
  // order they were made.
  std::vector<Target> targets(std::string_view label, std::string_view event) const;

 private:
  struct Listener {
    Target target;
    std::string event;
  };
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

// The message a page's event handler receives: {"event":...,"id":...,"payload":...}.
std::string event_message(std::string_view event, std::uint64_t id, std::string_view payload_json);

// The script that hands `message_json` to the page's handler `handler`; it does nothing in a
// document that has no event sink.
std::string event_sink_script(std::int64_t handler, std::string_view message_json);

}  // namespace tovra::framework
