// The page-side script of the web-message bridge, run under Node against a stand-in webview,
// with the answer and event messages the host writes.
#include "framework/web_message_bridge.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/json.hpp"
#include "framework/page_bridge.hpp"
#include "support/temp_env.hpp"

namespace tovra::framework {
namespace {

// Runs `script` with Node and answers what it printed.
std::string run_node(const std::filesystem::path& file, const std::string& script) {
  testing::write_file(file, script);
  const std::string command = std::string(TOVRA_NODE_PROGRAM) + " '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(WebMessageBridge, HostMessagesSettleThePagesCallsAndReachItsEventSink) {
  const std::vector<std::string> from_host = {
      web_message_event(5, event_message("scan-progress", 9, R"({"progress":50})")),
      web_message_answer(2, rejected_answer("Failed to read \"C:\\x\"")),
      "not json",
      web_message_answer(99, resolved_answer("1")),  // no such call
      web_message_answer(1, resolved_answer(R"({"cpu":[1,2]})")),
      web_message_answer(1, resolved_answer("\"late\"")),  // answered once only
      web_message_answer(3, resolved_answer("null")),
  };
  std::string deliveries;
  for (const auto& text : from_host) deliveries += "deliver(" + json_string(text) + ");\n";

  const std::string script = R"js(
const posted = [];
let listener = null;
globalThis.window = {
  chrome: { webview: {
    addEventListener: (type, fn) => { if (type === 'message') listener = fn; },
    postMessage: (text) => posted.push(JSON.parse(text)),
  } },
};
)js" + web_message_bridge_script() +
                             R"js(
const host = window.__TOVRA_HOST__;
const out = [];
window.__TOVRA_EVENT_SINK__ = (handler, message) => out.push(['event', handler, message]);
const record = (tag, promise) =>
  promise.then((v) => out.push([tag, 'ok', v]), (e) => out.push([tag, 'error', e]));
const calls = [
  record('a', host.invoke('get_a', { x: 1 })),
  record('b', host.invoke('get_b')),
  record('c', host.invoke('plugin:window|center', {})),
];
const deliver = (data) => listener({ data });
)js" + deliveries + R"js(
Promise.all(calls).then(() => console.log(JSON.stringify({ posted, out, frozen: Object.isFrozen(host) })));
)js";
  testing::TempDir temp;
  const std::string printed = run_node(temp / "bridge.js", script);
  auto result = json::parse(printed);
  ASSERT_TRUE(result) << printed;
  EXPECT_EQ(json::dump_compact(json::to_ordered(*result)),
            R"({"posted":[{"id":1,"command":"get_a","args":{"x":1}},)"
            R"({"id":2,"command":"get_b","args":{}},)"
            R"({"id":3,"command":"plugin:window|center","args":{}}],)"
            R"("out":[["event",5,{"event":"scan-progress","id":9,"payload":{"progress":50}}],)"
            R"(["b","error","Failed to read \"C:\\x\""],["a","ok",{"cpu":[1,2]}],["c","ok",null]],)"
            R"("frozen":true})");
  // What the page posts is what the host reads.
  for (const auto& posted : result->find("posted")->items()) {
    auto call = parse_page_call(json::dump_compact(json::to_ordered(posted)));
    ASSERT_TRUE(call) << call.error();
    EXPECT_TRUE(call->id.has_value());
  }
}

}  // namespace
}  // namespace tovra::framework
