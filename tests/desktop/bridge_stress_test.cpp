// The page bridge under load: both pages call the host in several loops at once, answered on the
// event loop, by tasks on the worker threads and by jobs on the blocking pool, while another
// thread shows and hides the windows and sends events. Every call must come back once, with its
// own answer, and the host must live through it.
//
// CI runs a short form; TOVRA_BRIDGE_STRESS_CALLS=40000 runs the full one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "desktop/desktop_harness.hpp"
#include "framework/runtime.hpp"

namespace tovra::desktop_test {
namespace {

constexpr long kShortForm = 4000;

long stress_calls() {
  const char* asked = std::getenv("TOVRA_BRIDGE_STRESS_CALLS");
  if (asked == nullptr || *asked == '\0') return kShortForm;
  const long calls = std::strtol(asked, nullptr, 10);
  return calls > 0 ? calls : kShortForm;
}

// Runs one loop per command in the page, `per_loop` calls each, all at once; answers what each
// loop saw. `expected` maps each command to the JSON text of its answer. The page also counts
// the events it is sent.
std::string loops_script(const nlohmann::ordered_json& expected, long per_loop) {
  return "const expected = " + expected.dump() + "; const n = " + std::to_string(per_loop) +
         R"(;
    window.ticks = 0;
    window.__TOVRA_EVENT_SINK__ = () => { window.ticks += 1; };
    await window.__TOVRA_HOST__.invoke('plugin:event|listen', { event: 'stress-tick', handler: 1 });
    const loops = Object.entries(expected).map(async ([command, want]) => {
      let answered = 0, wrong = 0, first = '';
      for (let i = 0; i < n; i += 1) {
        let got;
        try { got = JSON.stringify(await window.__TOVRA_HOST__.invoke(command, {})); }
        catch (e) { got = 'rejected: ' + String(e); }
        answered += 1;
        if (got !== want) { wrong += 1; if (!first) first = got.slice(0, 200); }
      }
      return { command, answered, wrong, first };
    });
    return JSON.stringify(await Promise.all(loops));)";
}

// Runs the loops of `expected` in both pages, about `calls` calls in all, while another thread
// shows and hides both windows and sends an event to them; then checks every answer.
void stress(Desktop& desktop, const nlohmann::ordered_json& expected, long calls) {
  const long loops_per_page = static_cast<long>(expected.size());
  const long per_loop = (calls + 2 * loops_per_page - 1) / (2 * loops_per_page);
  PageScript main(desktop.view("main"), loops_script(expected, per_loop));
  PageScript popup(desktop.view("agent-popup"), loops_script(expected, per_loop));

  std::atomic<bool> stop{false};
  std::atomic<long> rounds{0};
  auto app = desktop.app();
  auto toggler = std::async(std::launch::async, [&]() -> std::string {
    for (long i = 0; !stop; ++i) {
      for (const char* label : {"main", "agent-popup"}) {
        auto window = app->window(label);
        if (!window) return std::string("no window ") + label;
        if (auto shown = window->show(); !shown) return shown.error();
        if (auto visible = window->is_visible(); !visible || !*visible) return "not shown";
        if (auto hidden = window->hide(); !hidden) return hidden.error();
      }
      if (auto sent = app->emit_all("stress-tick", i); !sent) return sent.error();
      rounds += 1;
      std::this_thread::sleep_for(3ms);
    }
    return "";
  });

  const bool finished = pump_until([&] { return main.done() && popup.done(); },
                                   std::chrono::seconds(60 + calls / 100));
  stop = true;
  while (toggler.wait_for(0ms) != std::future_status::ready) pump_for(10ms);
  EXPECT_EQ(toggler.get(), "");
  ASSERT_TRUE(finished) << "the loops did not finish";
  EXPECT_GT(rounds.load(), 0);

  for (const PageScript* page : {&main, &popup}) {
    ASSERT_TRUE(page->result()) << page->result().error();
    const auto loops = nlohmann::json::parse(*page->result());
    ASSERT_EQ(loops.size(), expected.size());
    for (const auto& loop : loops) {
      SCOPED_TRACE(loop.dump());
      EXPECT_EQ(loop["answered"], per_loop);
      EXPECT_EQ(loop["wrong"], 0);
    }
  }
  for (const char* label : {"main", "agent-popup"})
    EXPECT_NE(script_text(desktop.view(label), "return String(window.ticks);"), "0") << label;
  // And the host still answers.
  const auto& [command, answer] = *expected.items().begin();
  EXPECT_EQ(desktop.call("main", command), R"({"ok":)" + answer.get<std::string>() + "}");
}

TEST(BridgeStress, EveryCallFromManyLoopsIsAnsweredWithItsOwnValue) {
  DesktopEnvironment environment;
  Desktop desktop;
  // One command per way a call is answered, with what it answers when nothing else is going on.
  nlohmann::ordered_json expected = nlohmann::ordered_json::object();
  for (const char* command : {
           "is_autostart",                // at once, on the event loop
           "plugin:window|is_maximized",  // a framework command, on the event loop
           "get_notification_settings",   // a job on the blocking pool
           "get_default_scan_path",       // a task on a worker thread
       }) {
    const auto answer = nlohmann::ordered_json::parse(desktop.call("main", command));
    ASSERT_TRUE(answer.contains("ok")) << command << ": " << answer.dump();
    expected[command] = answer["ok"].dump();
  }
  stress(desktop, expected, stress_calls());
}

// The text of the test router's large answers: large enough that every reply weighs on the
// script engine's heap.
const std::string& large_text() {
  static const std::string text = [] {
    std::string out;
    while (out.size() < 64 * 1024) out += "0123456789abcdef";
    return out;
  }();
  return text;
}

// The test router's large-answer commands, each with its answer.
nlohmann::ordered_json large_answers() {
  nlohmann::ordered_json expected = nlohmann::ordered_json::object();
  for (const char* command : {"large_here", "large_on_worker", "large_on_pool"})
    expected[command] = nlohmann::json(large_text()).dump();
  return expected;
}

// Longer than WebKit lets its shared script context sit unused before it replaces it (10 s in
// the versions we use).
constexpr auto kQuietSpell = 12s;

// A router made for these tests. "large_here", "large_on_worker" and "large_on_pool" answer the
// large text on the event loop, on a worker thread and on the blocking pool, "large_after_quiet"
// on the pool after a quiet spell; "drop_here" and "drop_on_pool" let the call go without an
// answer there.
bool test_router(framework::Call call) {
  auto& runtime = framework::Runtime::shared();
  const auto responder = std::move(call.responder);
  const auto large = [responder] { responder->resolve(nlohmann::json(large_text()).dump()); };
  if (call.command == "large_here")
    large();
  else if (call.command == "large_on_worker")
    runtime.post(large);
  else if (call.command == "large_on_pool")
    runtime.post_blocking(large);
  else if (call.command == "large_after_quiet")
    runtime.post_blocking([large] {
      std::this_thread::sleep_for(kQuietSpell);
      large();
    });
  else if (call.command == "drop_on_pool")
    runtime.post_blocking([responder] {});
  else if (call.command != "drop_here")
    return false;
  return true;
}

TEST(BridgeStress, LargeAnswersFromEveryThreadComeBackWhole) {
  DesktopEnvironment environment;
  Desktop desktop(test_context(), test_router);
  stress(desktop, large_answers(), 2000);
}

// Calls answered after the bridge has been quiet a while, and the calls after them, come back
// whole.
TEST(BridgeStress, CallsAnsweredAfterAQuietSpellComeBackWhole) {
  DesktopEnvironment environment;
  Desktop desktop(test_context(), test_router);
  PageScript quiet(desktop.view("main"), "const want = " + nlohmann::json(large_text()).dump() +
                                             R"(;
    const answers = await Promise.all([1, 2, 3, 4].map(
        () => window.__TOVRA_HOST__.invoke('large_after_quiet', {})));
    return String(answers.filter((a) => a === want).length);)");
  ASSERT_TRUE(pump_until([&] { return quiet.done(); }, kQuietSpell + 60s));
  ASSERT_TRUE(quiet.result()) << quiet.result().error();
  EXPECT_EQ(*quiet.result(), "4");
  stress(desktop, large_answers(), 1500);
}

TEST(BridgeStress, ACallLeftWithoutAnAnswerIsRejectedWithTheHostsText) {
  DesktopEnvironment environment;
  Desktop desktop(test_context(), test_router);
  for (const char* command : {"drop_here", "drop_on_pool"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(desktop.call("main", command), R"({"error":"the call ended without an answer"})");
  }
}

}  // namespace
}  // namespace tovra::desktop_test
