#pragma once
// The page bridge over a webview's web messages, where the page posts text to the host and the
// host posts text back (WebView2): the page-side script that defines the host object, and the
// messages that carry answers and events to it. A call carries its number; its answer names it.
#include <cstdint>
#include <string>
#include <string_view>

namespace tovra::framework {

// Defines window.__TOVRA_HOST__ before any page script runs. invoke() posts
// {"id":n,"command":...,"args":...} and settles when the host's answer for n arrives.
std::string web_message_bridge_script();

// The answer to call `call_id`: {"call":n,"answer":[true,value] or [false,"error"]}.
std::string web_message_answer(std::int64_t call_id, std::string_view answer_text);

// An event for the page's handler `handler`: {"sink":h,"message":{...}}.
std::string web_message_event(std::int64_t handler, std::string_view message_json);

}  // namespace tovra::framework
