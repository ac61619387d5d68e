/*
 * Holds both sides of the message format: the script run in the page and the builders for the two
 * messages it understands. "call" settles the waiting promise of that number, "sink" passes an
 * event on. The builders insert their JSON unescaped; if it is invalid, the script drops the
 * message and a call's promise stays pending.
 */
#include "framework/web_message_bridge.hpp"

namespace tovra::framework {

std::string web_message_bridge_script() {
  // Does nothing without a webview or when the host object already exists. Messages must be posted
  // as strings, since event.data is parsed. An entry leaves pending before it settles, so a second
  // answer is ignored.
  return R"js((function () {
  var webview = window.chrome && window.chrome.webview;
  if (!webview || window.__TOVRA_HOST__) return;
  var pending = new Map();
  var next = 1;
  webview.addEventListener('message', function (event) {
    var message;
    try {
      message = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    if (message === null || typeof message !== 'object') return;
    if (typeof message.call === 'number') {
      var call = pending.get(message.call);
      if (call === undefined) return;
      pending.delete(message.call);
      var answer = message.answer;
      if (Array.isArray(answer) && answer.length === 2 && answer[0] === true) call.resolve(answer[1]);
      else call.reject(Array.isArray(answer) && answer.length === 2 ? answer[1] : String(answer));
    } else if (typeof message.sink === 'number') {
      var sink = window.__TOVRA_EVENT_SINK__;
      if (typeof sink === 'function') sink(message.sink, message.message);
    }
  });
  window.__TOVRA_HOST__ = Object.freeze({
    invoke: function (command, args) {
      var id = next++;
      return new Promise(function (resolve, reject) {
        pending.set(id, { resolve: resolve, reject: reject });
        webview.postMessage(JSON.stringify({ id: id, command: command, args: args === undefined ? {} : args }));
      });
    },
  });
})();)js";
}

std::string web_message_answer(std::int64_t call_id, std::string_view answer_text) {
  // Call 3 answered with [true,5] gives {"call":3,"answer":[true,5]}.
  return "{\"call\":" + std::to_string(call_id) + ",\"answer\":" + std::string(answer_text) + "}";
}

std::string web_message_event(std::int64_t handler, std::string_view message_json) {
  return "{\"sink\":" + std::to_string(handler) + ",\"message\":" + std::string(message_json) + "}";
}

}  // namespace tovra::framework
