// The bridge's portable parts: reading a page's call, the answer texts, the grant, the event
// subscriptions and the event messages.
#include "framework/page_bridge.hpp"

#include <gtest/gtest.h>

#include "framework/navigation.hpp"

namespace tovra::framework {
namespace {

TEST(PageBridge, ReadsACallOrSaysWhyNot) {
  struct Case {
    const char* text;
    const char* command;  // nullptr: refused with `error`
    const char* args;     // the arguments as compact JSON
    std::optional<std::int64_t> id;
    const char* error;
  };
  const Case cases[] = {
      {R"({"command":"get_system_info","args":{}})", "get_system_info", "{}", {}, ""},
      {R"({"command":"plugin:window|set_size","args":{"width":5,"height":6},"id":7})",
       "plugin:window|set_size", R"({"width":5,"height":6})", 7, ""},
      {R"({"args":[1],"command":"x"})", "x", "[1]", {}, ""},
      {R"({"command":"x"})", "x", "null", {}, ""},
      {R"({"command":"x","id":9223372036854775807})", "x", "null", INT64_MAX, ""},
      {R"({"command":"x","id":1.5})", nullptr, "", {}, "invalid call: expected {command, args}"},
      {R"({"command":"x","id":"1"})", nullptr, "", {}, "invalid call: expected {command, args}"},
      {R"({"command":"x","id":9223372036854775808})",
       nullptr,
       "",
       {},
       "invalid call: expected {command, args}"},
      {R"({"command":""})", nullptr, "", {}, "invalid call: expected {command, args}"},
      {R"({"command":5})", nullptr, "", {}, "invalid call: expected {command, args}"},
      {R"(["command","x"])", nullptr, "", {}, "invalid call: expected {command, args}"},
      {R"("x")", nullptr, "", {}, "invalid call: expected {command, args}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto call = parse_page_call(c.text);
    if (c.command == nullptr) {
      ASSERT_FALSE(call);
      EXPECT_EQ(call.error(), c.error);
      continue;
    }
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->command, c.command);
    EXPECT_EQ(json::dump_compact(json::to_ordered(call->args)), c.args);
    EXPECT_EQ(call->id, c.id);
  }
  auto broken = parse_page_call("{\"command\":");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("invalid call: ")) << broken.error();
  EXPECT_NE(broken.error(), "invalid call: expected {command, args}");
}

TEST(PageBridge, AnswersCarryTheValueOrTheErrorAsJson) {
  EXPECT_EQ(resolved_answer(R"({"a":[1,null]})"), R"([true,{"a":[1,null]}])");
  EXPECT_EQ(resolved_answer("null"), "[true,null]");
  EXPECT_EQ(rejected_answer("Failed to read \"C:\\x\"\n"),
            R"([false,"Failed to read \"C:\\x\"\n"])");
  // Whatever bytes an error carries, the answer parses.
  const std::string answer = rejected_answer("bad \xff\x01 byte");
  auto parsed = json::parse(answer);
  ASSERT_TRUE(parsed) << answer;
  ASSERT_EQ(parsed->items().size(), 2u);
  EXPECT_FALSE(parsed->items()[0].as_bool());
}

TEST(PageBridge, GrantMatchesCommandAndWindowPattern) {
  const std::vector<CommandGrant> grant = {
      {"plugin:window|set_size", {"agent-popup", "main"}},
      {"plugin:event|listen", {"ma*"}},
      {"plugin:shell|open", {"m?in"}},
  };
  struct Case {
    const char* command;
    const char* label;
    bool allowed;
  } cases[] = {
      {"plugin:window|set_size", "main", true},   {"plugin:window|set_size", "agent-popup", true},
      {"plugin:window|set_size", "other", false}, {"plugin:window|set_size", "mainx", false},
      {"plugin:window|set_title", "main", false}, {"plugin:event|listen", "main", true},
      {"plugin:event|listen", "ma", true},        {"plugin:event|listen", "agent-popup", false},
      {"plugin:shell|open", "main", true},        {"plugin:shell|open", "mn", false},
      {"plugin:shell|open", "maain", false},      {"plugin:log|log", "main", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.label);
    EXPECT_EQ(grant_allows(grant, c.command, c.label), c.allowed);
  }
}

TEST(PageBridge, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"", "", true},          {"", "a", false},         {"*", "", true},
      {"*", "anything", true}, {"a*", "a", true},        {"a*c", "abbbc", true},
      {"a*c", "abbbd", false}, {"*a*b", "xaxaxb", true}, {"*a*b", "xaxaxbx", false},
      {"?", "", false},        {"??", "ab", true},       {"a?c", "abc", true},
      {"a?c", "ac", false},    {"main", "Main", false},  {"*-popup", "agent-popup", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match);
  }
}

TEST(PageBridge, EventsReachTheWindowsThatListenUntilTheyStop) {
  EventListeners listeners;
  const auto a = listeners.add("main", "scan-progress", 11);
  const auto b = listeners.add("agent-popup", "scan-progress", 3);
  const auto c = listeners.add("main", "popup-payload", 12);
  const auto d = listeners.add("main", "scan-progress", 13);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(d, 4u);

  const auto handlers = [&](std::string_view label, std::string_view event) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& t : listeners.targets(label, event)) out.emplace_back(t.label, t.handler);
    return out;
  };
  using V = std::vector<std::pair<std::string, std::int64_t>>;
  EXPECT_EQ(handlers("main", "scan-progress"), (V{{"main", 11}, {"main", 13}}));
  EXPECT_EQ(handlers("", "scan-progress"), (V{{"main", 11}, {"agent-popup", 3}, {"main", 13}}));
  EXPECT_EQ(handlers("agent-popup", "popup-payload"), V{});

  // Ending needs the window, the event and the id to agree.
  listeners.remove("agent-popup", "scan-progress", a);
  listeners.remove("main", "popup-payload", a);
  EXPECT_EQ(handlers("main", "scan-progress"), (V{{"main", 11}, {"main", 13}}));
  listeners.remove("main", "scan-progress", a);
  EXPECT_EQ(handlers("", "scan-progress"), (V{{"agent-popup", 3}, {"main", 13}}));

  // A new document in "main" ends all of its subscriptions and none of the other window's.
  listeners.drop("main");
  EXPECT_EQ(handlers("", "scan-progress"), (V{{"agent-popup", 3}}));
  EXPECT_EQ(handlers("main", "popup-payload"), V{});
  EXPECT_GT(listeners.add("main", "scan-progress", 1), c);
  EXPECT_EQ(listeners.targets("agent-popup", "scan-progress").front().id, b);
}

TEST(PageBridge, EventMessagesAndTheSinkScript) {
  const std::string message = event_message("tovra:\"x\"", 42, R"({"p":1})");
  EXPECT_EQ(message, R"({"event":"tovra:\"x\"","id":42,"payload":{"p":1}})");
  EXPECT_EQ(event_sink_script(7, message),
            "window.__TOVRA_EVENT_SINK__ && window.__TOVRA_EVENT_SINK__(7," + message + ");");
  EXPECT_EQ(event_message("e", 1, "null"), R"({"event":"e","id":1,"payload":null})");
}

// The Windows pages live on an http origin of their own; the navigation rules hold for it too.
TEST(PageBridge, AnHttpPageOriginKeepsThePagesOnItsOwnHost) {
  constexpr std::string_view kOrigin = "http://tovra.localhost";
  using enum NavigationVerdict;
  struct Case {
    const char* target;
    NavigationVerdict link;
  } cases[] = {
      {"http://tovra.localhost/index.html", Load},
      {"HTTP://Tovra.LocalHost:80/popup.html", Load},
      {"https://tovra.localhost/index.html", OpenExternally},
      {"http://tovra.localhost:8080/index.html", OpenExternally},
      {"http://tovra.localhost.evil.example/", OpenExternally},
      {"file:///C:/Users/me/Downloads/x.pdf", Refuse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(navigation_verdict(c.target, NavigationCause::Link, kOrigin), c.link);
    EXPECT_EQ(navigation_verdict(c.target, NavigationCause::Other, kOrigin),
              c.link == Load ? Load : Refuse);
  }
}

}  // namespace
}  // namespace tovra::framework
