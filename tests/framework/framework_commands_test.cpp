// The framework commands the pages use, against a window that records what it is asked to do.
#include "framework/framework_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "support/recording_app.hpp"

namespace tovra::framework {
namespace {

class RecordingWindow final : public WindowControls {
 public:
  std::vector<std::string> log;
  bool maximized = false;
  bool visible = true;
  void set_size(int w, int h) override { note("set_size " + pair(w, h)); }
  void set_min_size(int w, int h) override { note("set_min_size " + pair(w, h)); }
  void set_position(int x, int y) override { note("set_position " + pair(x, y)); }
  void center() override { note("center"); }
  void minimize() override { note("minimize"); }
  void maximize() override { note("maximize"), maximized = true; }
  void unmaximize() override { note("unmaximize"), maximized = false; }
  bool is_maximized() const override { return maximized; }
  bool is_visible() const override { return visible; }
  void request_close() override { note("close"); }
  void start_dragging() override { note("drag"); }
  void show() override { note("show"); }
  void hide() override { note("hide"); }
  void set_focus() override { note("focus"); }

 private:
  void note(std::string what) { log.push_back(std::move(what)); }
  static std::string pair(int a, int b) { return std::to_string(a) + "x" + std::to_string(b); }
};

class Answer final : public Responder {
 public:
  void resolve(std::string json_text) override { done("ok " + json_text); }
  void reject(std::string error) override { done("error " + error); }
  std::string wait() {
    auto f = result_.get_future();
    if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return "no answer";
    return f.get();
  }

 private:
  void done(std::string text) { result_.set_value(std::move(text)); }
  std::promise<std::string> result_;
};

const std::vector<CommandGrant> kGrant = [] {
  std::vector<CommandGrant> grant;
  for (const char* c :
       {"plugin:event|listen", "plugin:event|unlisten", "plugin:shell|open",
        "plugin:window|set_size", "plugin:window|set_min_size", "plugin:window|set_position",
        "plugin:window|center", "plugin:window|minimize", "plugin:window|is_maximized",
        "plugin:window|maximize", "plugin:window|unmaximize", "plugin:window|toggle_maximize",
        "plugin:window|internal_toggle_maximize", "plugin:window|close",
        "plugin:window|start_dragging", "plugin:window|is_visible", "plugin:window|title"})
    grant.push_back({c, {"agent-popup", "main"}});
  return grant;
}();

struct Served {
  bool taken = false;
  std::string answer;
};

Served serve(std::string command, const char* args, EventListeners& listeners,
             WindowControls* window, std::string label = "main",
             std::shared_ptr<App> app = nullptr) {
  auto answer = std::make_shared<Answer>();
  auto parsed = json::parse(args);
  Call call{std::move(command), parsed ? *parsed : json::Value(), std::move(label), std::move(app),
            answer};
  Served out;
  out.taken = serve_framework_command(std::move(call), kGrant, listeners, window);
  if (out.taken) out.answer = answer->wait();
  return out;
}

TEST(FrameworkCommands, WindowCommandsActOnTheCallersWindow) {
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
    const char* log;  // what the window was asked, joined with ";"
  } cases[] = {
      {"set_size", R"({"width":1050,"height":700.4})", "ok null", "set_size 1050x700"},
      {"set_min_size", R"({"width":800,"height":550})", "ok null", "set_min_size 800x550"},
      {"set_position", R"({"x":-20,"y":30})", "ok null", "set_position -20x30"},
      {"center", "{}", "ok null", "center"},
      {"minimize", "{}", "ok null", "minimize"},
      {"maximize", "{}", "ok null", "maximize"},
      {"is_maximized", "{}", "ok false", ""},
      {"is_visible", "{}", "ok true", ""},
      {"toggle_maximize", "{}", "ok null", "maximize"},
      {"internal_toggle_maximize", "{}", "ok null", "maximize"},
      {"unmaximize", "{}", "ok null", "unmaximize"},
      {"close", "{}", "ok null", "close"},
      {"start_dragging", "{}", "ok null", "drag"},
      {"set_size", R"({"width":500})",
       "error invalid args `height` for command `set_size`: "
       "command set_size missing required key height",
       ""},
      {"set_size", R"({"width":"500","height":1})",
       "error invalid args `width` for command `set_size`: invalid type: string \"500\", "
       "expected a number",
       ""},
      {"set_size", R"({"width":0,"height":1})",
       "error invalid args `width` for command `set_size`: the size must be positive", ""},
      {"title", "{}", "error command plugin:window|title not found", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EventListeners listeners;
    RecordingWindow window;
    const auto served =
        serve(std::string("plugin:window|") + c.command, c.args, listeners, &window);
    EXPECT_TRUE(served.taken);
    EXPECT_EQ(served.answer, c.answer);
    std::string log;
    for (const auto& entry : window.log) log += (log.empty() ? "" : ";") + entry;
    EXPECT_EQ(log, c.log);
  }
}

TEST(FrameworkCommands, ToggleFollowsTheWindowsState) {
  EventListeners listeners;
  RecordingWindow window;
  window.maximized = true;
  EXPECT_EQ(serve("plugin:window|toggle_maximize", "{}", listeners, &window).answer, "ok null");
  EXPECT_EQ(window.log, std::vector<std::string>{"unmaximize"});
  EXPECT_EQ(serve("plugin:window|is_maximized", "{}", listeners, &window).answer, "ok false");
}

TEST(FrameworkCommands, OutsideTheGrantOrWithoutAWindow) {
  EventListeners listeners;
  RecordingWindow window;
  EXPECT_FALSE(serve("plugin:window|set_title", R"({"title":"x"})", listeners, &window).taken);
  EXPECT_FALSE(serve("plugin:window|center", "{}", listeners, &window, "other").taken);
  EXPECT_TRUE(window.log.empty());
  EXPECT_EQ(serve("plugin:window|center", "{}", listeners, nullptr).answer,
            "error window main is closed");
}

TEST(FrameworkCommands, ListenAndUnlistenKeepTheRegistry) {
  EventListeners listeners;
  EXPECT_EQ(serve("plugin:event|listen", R"({"event":"scan-progress","handler":4})", listeners,
                  nullptr, "agent-popup")
                .answer,
            "ok 1");
  EXPECT_EQ(serve("plugin:event|listen", R"({"event":"scan-progress"})", listeners, nullptr).answer,
            "error invalid args `handler` for command `listen`: command listen missing required "
            "key handler");
  const auto targets = listeners.targets("", "scan-progress");
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].label, "agent-popup");
  EXPECT_EQ(targets[0].handler, 4);
  // Another window cannot end it; an id that is not whole ends nothing.
  for (const auto& [label, args] : std::vector<std::pair<std::string, const char*>>{
           {"main", R"({"event":"scan-progress","eventId":1})"},
           {"agent-popup", R"({"event":"scan-progress","eventId":1.5})"},
           {"agent-popup", R"({"event":"scan-progress","eventId":-1})"}}) {
    EXPECT_EQ(serve("plugin:event|unlisten", args, listeners, nullptr, label).answer, "ok null");
    EXPECT_EQ(listeners.targets("", "scan-progress").size(), 1u) << label << " " << args;
  }
  EXPECT_EQ(serve("plugin:event|unlisten", R"({"event":"scan-progress","eventId":1})", listeners,
                  nullptr, "agent-popup")
                .answer,
            "ok null");
  EXPECT_TRUE(listeners.targets("", "scan-progress").empty());
}

TEST(FrameworkCommands, ShellOpenTakesOnlyAllowedAddressesAndAnswersWithTheOutcome) {
  EventListeners listeners;
  auto app = std::make_shared<testing::RecordingApp>();
  EXPECT_EQ(serve("plugin:shell|open", R"({"path":"https://tovra.example/help"})", listeners,
                  nullptr, "main", app)
                .answer,
            "ok null");
  EXPECT_EQ(serve("plugin:shell|open", R"({"path":"https://fail.example/"})", listeners, nullptr,
                  "main", app)
                .answer,
            "error no browser");
  EXPECT_EQ(serve("plugin:shell|open", R"({"path":"file:///C:/Windows/notepad.exe"})", listeners,
                  nullptr, "main", app)
                .answer,
            "error url not allowed: file:///C:/Windows/notepad.exe");
  EXPECT_EQ(app->opened(),
            (std::vector<std::string>{"https://tovra.example/help", "https://fail.example/"}));
}

}  // namespace
}  // namespace tovra::framework
