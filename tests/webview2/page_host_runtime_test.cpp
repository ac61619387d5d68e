// The page host against a stand-in WebView2 runtime: what it sets up, the pages it serves, the
// calls it answers, the events it delivers and where it lets the page go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "desktop/test_pages.hpp"
#include "framework/win32/webview2_com.hpp"
#include "framework/win32/webview2_loader.hpp"
#include "framework/win32/webview2_page_host.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows/wide_text.hpp"
#include "support/recording_app.hpp"
#include "support/temp_env.hpp"
#include "webview2/plain_window.hpp"

namespace tovra::framework::win32 {
namespace {

using namespace webview2;
using platform::windows::utf8_from_wide;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A null pointer becomes an empty string, so the fakes can record an argument that was left out.
std::string text(LPCWSTR wide) {
  return wide ? utf8_from_wide(wide) : std::string();
}

// COM hands strings out in CoTaskMemAlloc memory that the receiver frees, so each getter needs a
// fresh copy. The extra element holds the terminator: "abc" takes four wchar_t.
LPWSTR co_copy(std::string_view utf8) {
  const std::wstring wide = platform::windows::wide_from_utf8(utf8);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, out);
  return out;
}

// Runs the thread's messages until `done` holds (answers reach the page through them).
template <typename F>
bool pump_until(F done) {
  // The deadline turns an answer that never comes into a failed expectation instead of a hung test
  // run.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The condition is tested before any message is taken, so one that already holds returns at once
  // with the queue untouched.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The stand-ins live on the test's stack: their references are not counted.
template <typename Interface>
struct Unowned : Interface {
  // Refuses every interface and clears the result, as COM requires on failure. FakeController
  // overrides this to offer its later interfaces.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // A constant count means that no Release can destroy a fake; its lifetime is that of the object
  // or container holding it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Each interface list applies this macro to the methods it names and so gives them a body that
// answers E_NOTIMPL. A fake then overrides just the methods it cares about, and a call to another
// one fails visibly instead of pretending to work.
#define TOVRA_NOT_HERE(name, params)               \
  HRESULT STDMETHODCALLTYPE name params override { \
    return E_NOTIMPL;                              \
  }
struct EnvironmentBase : Unowned<ICoreWebView2Environment> {
  TOVRA_WV2_ENVIRONMENT(TOVRA_NOT_HERE)
};
// The lists add up because each later controller interface extends the one before it; leaving one
// out would keep the class abstract.
struct ControllerBase : Unowned<ICoreWebView2Controller4> {
  TOVRA_WV2_CONTROLLER(TOVRA_NOT_HERE)
  TOVRA_WV2_CONTROLLER2(TOVRA_NOT_HERE)
  TOVRA_WV2_CONTROLLER3(TOVRA_NOT_HERE)
  TOVRA_WV2_CONTROLLER4(TOVRA_NOT_HERE)
};
struct SettingsBase : Unowned<ICoreWebView2Settings> {
  TOVRA_WV2_SETTINGS(TOVRA_NOT_HERE)
};
struct WebViewBase : Unowned<ICoreWebView2> {
  TOVRA_WV2_WEBVIEW(TOVRA_NOT_HERE)
};
struct ResponseBase : Unowned<ICoreWebView2WebResourceResponse> {
  TOVRA_WV2_WEB_RESOURCE_RESPONSE(TOVRA_NOT_HERE)
};
struct RequestBase : Unowned<ICoreWebView2WebResourceRequest> {
  TOVRA_WV2_WEB_RESOURCE_REQUEST(TOVRA_NOT_HERE)
};
struct ResourceArgsBase : Unowned<ICoreWebView2WebResourceRequestedEventArgs> {
  TOVRA_WV2_WEB_RESOURCE_ARGS(TOVRA_NOT_HERE)
};
struct MessageArgsBase : Unowned<ICoreWebView2WebMessageReceivedEventArgs> {
  TOVRA_WV2_WEB_MESSAGE_ARGS(TOVRA_NOT_HERE)
};
struct NavigationArgsBase : Unowned<ICoreWebView2NavigationStartingEventArgs> {
  TOVRA_WV2_NAVIGATION_STARTING_ARGS(TOVRA_NOT_HERE)
};
struct NewWindowArgsBase : Unowned<ICoreWebView2NewWindowRequestedEventArgs> {
  TOVRA_WV2_NEW_WINDOW_ARGS(TOVRA_NOT_HERE)
};
#undef TOVRA_NOT_HERE
#pragma GCC diagnostic pop

// Records each setting under a short name. A setting that was never written is absent from the map
// rather than FALSE, so comparing the whole map also catches a forgotten one.
struct FakeSettings final : SettingsBase {
  std::map<std::string, BOOL> set;
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL v) override { return note("script", v); }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) override {
    return note("web messages", v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override { return note("devtools", v); }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL v) override {
    return note("host objects", v);
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override { return note("zoom", v); }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override {
    return note("status bar", v);
  }

 private:
  HRESULT note(const char* what, BOOL v) {
    set[what] = v;
    return S_OK;
  }
};

// Plays the webview in both directions: it records what the host sends it, and it keeps the host's
// event handlers so that a test can raise the events by invoking them.
struct FakeWebView final : WebViewBase {
  FakeSettings settings;
  // These keep the order of the calls and are not cleared between steps, so tests compare against
  // running totals.
  std::vector<std::string> navigated, filters, posted;
  std::string script;
  // The handlers stay null until the host subscribes, which means a test can raise events only
  // after start().
  ComRef<ICoreWebView2WebMessageReceivedEventHandler> on_message;
  ComRef<ICoreWebView2WebResourceRequestedEventHandler> on_resource;
  ComRef<ICoreWebView2NavigationStartingEventHandler> on_navigation;
  ComRef<ICoreWebView2NewWindowRequestedEventHandler> on_new_window;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    *out = &settings;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    navigated.push_back(text(uri));
    return S_OK;
  }
  // The runtime holds a reference to every handler it is given.
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   Token*) override {
    on_message = ComRef<ICoreWebView2WebMessageReceivedEventHandler>::borrow(h);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h, Token*) override {
    on_resource = ComRef<ICoreWebView2WebResourceRequestedEventHandler>::borrow(h);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   Token*) override {
    on_navigation = ComRef<ICoreWebView2NavigationStartingEventHandler>::borrow(h);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   Token*) override {
    on_new_window = ComRef<ICoreWebView2NewWindowRequestedEventHandler>::borrow(h);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int context) override {
    filters.push_back(text(uri) + " " + std::to_string(context));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR js, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    script = text(js);
    // Completion is reported inside the call itself, with "1" as the script's id; a caller may
    // also pass no handler.
    return done ? done->Invoke(S_OK, L"1") : S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override {
    posted.push_back(text(message));
    return S_OK;
  }
};

// Records how the host places and dresses the webview. The optional fields tell a value that was
// never set from one set to zero or FALSE.
struct FakeController final : ControllerBase {
  FakeWebView* webview = nullptr;
  std::optional<RECT> bounds;
  BOOL visible = FALSE;
  std::optional<Color> background;
  std::optional<BOOL> external_drop;
  int moves_told = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Only the second and fourth controller interfaces are offered. One pointer serves both, since
    // the fourth derives from the second; asking for anything else yields null and E_NOINTERFACE.
    const bool ours = IsEqualIID(iid, kIidController2) || IsEqualIID(iid, kIidController4);
    *out = ours ? static_cast<ICoreWebView2Controller4*>(this) : nullptr;
    return ours ? S_OK : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    bounds = r;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override {
    visible = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++moves_told;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    *out = webview;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color c) override {
    background = c;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL v) override {
    external_drop = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
};

// Holds a response as plain text fields, which the tests read back after casting the interface
// pointer.
struct FakeResponse final : ResponseBase {
  int status = 0;
  std::string reason, headers, body;
};

struct FakeEnvironment final : EnvironmentBase {
  FakeController* controller = nullptr;
  // The environment owns the responses, as their Release does nothing; the raw pointers handed out
  // stay valid as long as the environment does.
  std::vector<std::unique_ptr<FakeResponse>> responses;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // The controller is delivered within the call, so the host has its webview by the time
    // finish() returns.
    return handler->Invoke(S_OK, controller);
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** out) override {
    auto response = std::make_unique<FakeResponse>();
    response->status = status;
    response->reason = text(reason);
    response->headers = text(headers);
    if (content != nullptr) {
      // Reading has to begin at the start, wherever the writer left the stream's position.
      content->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
      char buffer[4096];
      ULONG read = 0;
      // A read of zero bytes marks the end. A body of 10000 bytes arrives as 4096, 4096 and 1808,
      // and the next read ends the loop.
      while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0)
        response->body.append(buffer, read);
    }
    *out = response.get();
    // The move comes after the raw pointer is taken, since it leaves the local empty; the response
    // object itself stays where it is.
    responses.push_back(std::move(response));
    return S_OK;
  }
};

struct FakeRequest final : RequestBase {
  std::string uri;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = co_copy(uri);
    return S_OK;
  }
};

// A response that is still null after the event means the host left the request alone.
struct ResourceArgs final : ResourceArgsBase {
  FakeRequest request;
  ICoreWebView2WebResourceResponse* response = nullptr;
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    *out = &request;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* r) override {
    response = r;
    return S_OK;
  }
};

// The source is set apart from the message, so a test can send the same call as if from another
// origin.
struct MessageArgs final : MessageArgsBase {
  std::string source, message;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    *out = co_copy(source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    *out = co_copy(message);
    return S_OK;
  }
};

// Carries one navigation to the host: uri and by_user go in, and cancel comes back, staying FALSE
// unless the host stops the navigation.
struct NavigationArgs final : NavigationArgsBase {
  std::string uri;
  BOOL by_user = FALSE;
  BOOL cancel = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = co_copy(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = by_user;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) override {
    cancel = v;
    return S_OK;
  }
};

// Works like NavigationArgs for a request to open a window; setting handled tells the runtime not
// to open one itself.
struct NewWindowArgs final : NewWindowArgsBase {
  std::string uri;
  BOOL by_user = FALSE;
  BOOL handled = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = co_copy(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = by_user;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL v) override {
    handled = v;
    return S_OK;
  }
};

// The runtime the loader would start: it takes the request for an environment and answers it
// when the test says so, as the real one answers later on the loop.
struct FakeRuntime {
  FakeWebView webview;
  FakeController controller;
  FakeEnvironment environment;
  HRESULT create_result = S_OK;
  std::string user_data_folder;
  ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> pending;
  // The fakes point at their siblings in this object, so a copied or moved runtime would still
  // refer to the old one.
  FakeRuntime() {
    controller.webview = &webview;
    environment.controller = &controller;
  }
  void finish(HRESULT result = S_OK) {
    // Moving the handler out first makes the answer a single one: a second finish() without a new
    // request fails the assertion below.
    auto handler = std::move(pending);
    ASSERT_TRUE(handler);
    // A failed result comes with a null environment, so the host must look at the result first.
    handler->Invoke(result, SUCCEEDED(result) ? &environment : nullptr);
  }
};

// The creation function is a plain function with no context argument, so it finds the current
// test's runtime here. The fixture sets it on construction and clears it at the end.
FakeRuntime* g_runtime = nullptr;

HRESULT STDAPICALLTYPE fake_create(LPCWSTR, LPCWSTR folder, ICoreWebView2EnvironmentOptions*,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) {
  g_runtime->user_data_folder = text(folder);
  // An immediate failure leaves pending empty, so there is nothing to finish afterwards; the
  // folder has been recorded by then.
  if (FAILED(g_runtime->create_result)) return g_runtime->create_result;
  g_runtime->pending =
      ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::borrow(h);
  return S_OK;
}

// Wires a page host to the fake runtime, a real plain window and an app that records what it is
// asked to open. A test calls start(), raises events through the handlers kept in runtime.webview,
// then checks what was recorded.
class PageHostRuntime : public ::testing::Test {
 protected:
  PageHostRuntime()
      : window({.label = "main",
                .page = "index.html",
                .transparent = true,
                .background_color = std::array<std::uint8_t, 4>{9, 20, 193, 255}}) {
    g_runtime = &runtime;
    context.assets = desktop_test::test_pages();
    // Only these two commands are granted to the window "main", so the tests can use other plugin
    // commands to provoke a refusal.
    context.grant = {{"plugin:window|is_maximized", {"main"}}, {"plugin:event|listen", {"main"}}};
    // The return value tells whether the command was taken. False leads to a "not found" answer,
    // while true makes the call's responder accountable for the reply.
    builder.invoke = [](Call call) {
      if (call.command == "echo_later") {
        // Answered from another thread, as a task's body answers.
        std::thread([call = std::move(call)] {
          call.responder->resolve(json::dump_compact(json::to_ordered(call.args)));
        }).detach();
        return true;
      }
      // The call is a by-value parameter, so it is destroyed on return, and its hold on the
      // responder goes with it.
      return call.command == "never_answers";  // taken, then dropped unanswered
    };
    // services points at builder and context, so both have to outlive the host; each test keeps
    // its host in a local variable, which goes before the fixture.
    services = {app, &builder, &context, temp / "webview data"};
  }
  ~PageHostRuntime() override { g_runtime = nullptr; }

  // A started host whose environment has come.
  std::unique_ptr<PageHost> start() {
    auto host = create_page_host_with(window, services, &fake_create);
    // ASSERT macros work only in functions returning void, so this reports the error and the next
    // line returns null for the test to check.
    EXPECT_TRUE(host) << host.error();
    if (!host) return nullptr;
    runtime.finish();
    return std::move(*host);
  }
  // Sends one page message and returns everything posted so far. The answers argument is the
  // running total to wait for, not the number expected from this message: the third call in a test
  // passes 3.
  std::vector<std::string> call(const std::string& source, const std::string& message,
                                std::size_t answers) {
    MessageArgs args;
    args.source = source;
    args.message = message;
    runtime.webview.on_message->Invoke(&runtime.webview, &args);
    EXPECT_TRUE(pump_until([&] { return runtime.webview.posted.size() >= answers; })) << message;
    return runtime.webview.posted;
  }

  // Members are destroyed in reverse order, so services goes first, while the runtime and the
  // temporary folder outlast the window and the app.
  tovra::testing::TempDir temp;
  FakeRuntime runtime;
  testing::PlainWindow window;
  std::shared_ptr<tovra::testing::RecordingApp> app =
      std::make_shared<tovra::testing::RecordingApp>();
  Builder builder;
  AppContext context;
  PageServices services;
};

// Checks the state right after the start, then the effect of a resize and a move.
TEST_F(PageHostRuntime, SetsUpTheWebviewAndLoadsItsPageFromOurOrigin) {
  auto host = start();
  ASSERT_TRUE(host);
  EXPECT_EQ(runtime.user_data_folder, platform::utf8_from_path(temp / "webview data"));
  EXPECT_THAT(runtime.webview.navigated, ElementsAre("http://tovra.localhost/index.html"));
  EXPECT_THAT(runtime.webview.filters, ElementsAre("http://tovra.localhost/* 0"));
  EXPECT_THAT(runtime.webview.script, HasSubstr("window.__TOVRA_HOST__ = Object.freeze"));
  const std::map<std::string, BOOL> settings = {{"script", TRUE},    {"web messages", TRUE},
                                                {"devtools", FALSE}, {"host objects", FALSE},
                                                {"zoom", FALSE},     {"status bar", FALSE}};
  // Comparing whole maps fails on a wrong value, a missing setting and an extra one alike.
  EXPECT_EQ(runtime.webview.settings.set, settings);
  ASSERT_TRUE(runtime.controller.background);
  const Color c = *runtime.controller.background;
  // The window's colour is given as red, green, blue, alpha, but Color is read here alpha first:
  // {9, 20, 193, 255} becomes {255, 9, 20, 193}.
  EXPECT_EQ((std::array<int, 4>{c.A, c.R, c.G, c.B}), (std::array<int, 4>{255, 9, 20, 193}));
  // An empty optional is not equal to FALSE, so this also proves that the host made the call.
  EXPECT_EQ(runtime.controller.external_drop, FALSE);
  EXPECT_TRUE(runtime.controller.visible);
  RECT client{};
  GetClientRect(window.hwnd(), &client);
  ASSERT_TRUE(runtime.controller.bounds);
  // The webview has to fill the client area from the start, before any resize arrives.
  EXPECT_TRUE(EqualRect(&*runtime.controller.bounds, &client));
  // A later size goes to the webview, and so does a move, for the page's own pop-ups.
  host->resize(RECT{0, 0, 1050, 700});
  EXPECT_EQ(runtime.controller.bounds->right, 1050);
  // A resize must not count as a move; only moved() tells the controller that its parent's
  // position changed.
  EXPECT_EQ(runtime.controller.moves_told, 0);
  host->moved();
  EXPECT_EQ(runtime.controller.moves_told, 1);
  // The window shows a message when the webview fails, so an empty list confirms a clean start.
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(PageHostRuntime, ServesThePagesFromTheProgram) {
  auto host = start();
  ASSERT_TRUE(host);
  // The rows cover a name without its extension, the bare root, a query string that is ignored, a
  // binary file and a missing asset. The last two differ from our origin by scheme or by host, and
  // get no response at all.
  struct Case {
    const char* uri;
    int status;  // 0: not ours, no response
    const char* type;
    const char* file;  // the page file the body is, or nullptr
  } cases[] = {
      {"http://tovra.localhost/popup", 200, "text/html", "popup.html"},
      {"http://tovra.localhost/", 200, "text/html", "index.html"},
      {"http://tovra.localhost/assets/page.js?v=1", 200, "text/javascript", "assets/page.js"},
      {"http://tovra.localhost/leaf.png", 200, "image/png", "leaf.png"},
      {"http://tovra.localhost/assets/stale.js", 404, "text/plain", nullptr},
      {"https://tovra.localhost/index.html", 0, "", nullptr},
      {"http://elsewhere.example/index.html", 0, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    ResourceArgs args;
    args.request.uri = c.uri;
    runtime.webview.on_resource->Invoke(&runtime.webview, &args);
    if (c.status == 0) {
      EXPECT_EQ(args.response, nullptr);
      continue;
    }
    ASSERT_NE(args.response, nullptr);
    // The cast holds because the only responses around are those FakeEnvironment made.
    const auto* response = static_cast<FakeResponse*>(args.response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->headers, std::string("Content-Type: ") + c.type);
    // A served body must equal the file in the source tree byte for byte; the 404 row has no file,
    // so its text is checked instead.
    if (c.file != nullptr)
      EXPECT_EQ(response->body, tovra::testing::read_file(std::filesystem::path(TOVRA_SOURCE_DIR) /
                                                          "tests/desktop/pages" / c.file));
    else
      EXPECT_THAT(response->body, StartsWith("asset not found: "));
  }
}

// Each call adds one answer to the same list, so the totals run from 1 to 6, and back() is the
// latest answer. The first element of an answer tells success from failure.
TEST_F(PageHostRuntime, AnswersCallsAndRefusesOtherOrigins) {
  auto host = start();
  ASSERT_TRUE(host);
  const std::string ours = "http://tovra.localhost/index.html";
  auto posted = call(ours, R"({"id":1,"command":"plugin:window|is_maximized","args":{}})", 1);
  EXPECT_EQ(posted.back(), R"({"call":1,"answer":[true,false]})");
  // The command is granted to this window, yet the foreign source alone gets it refused, with the
  // same words as a missing grant.
  posted = call("https://evil.example/", R"({"id":2,"command":"plugin:window|is_maximized"})", 2);
  EXPECT_EQ(
      posted.back(),
      R"({"call":2,"answer":[false,"Command plugin:window|is_maximized not allowed by ACL"]})");
  // Here the origin is right, but the command is not in the grant.
  posted = call(ours, R"({"id":3,"command":"plugin:window|set_title","args":{}})", 3);
  EXPECT_EQ(posted.back(),
            R"({"call":3,"answer":[false,"Command plugin:window|set_title not allowed by ACL"]})");
  // This name passes the permission check and reaches builder.invoke, whose false return becomes
  // the "not found" answer.
  posted = call(ours, R"({"id":4,"command":"no_such_command","args":{}})", 4);
  EXPECT_EQ(posted.back(), R"({"call":4,"answer":[false,"command no_such_command not found"]})");
  // The reply is resolved on another thread and reaches the webview through this thread's
  // messages, which is why call() has to pump them.
  posted = call(ours, R"({"id":5,"command":"echo_later","args":{"gPerKwh":386}})", 5);
  EXPECT_EQ(posted.back(), R"({"call":5,"answer":[true,{"gPerKwh":386}]})");
  // Without this answer the page would wait forever for a call whose responder was dropped.
  posted = call(ours, R"({"id":6,"command":"never_answers","args":{}})", 6);
  EXPECT_EQ(posted.back(), R"({"call":6,"answer":[false,"the call ended without an answer"]})");
  // A message without a call number has nobody to answer.
  MessageArgs stray;
  stray.source = ours;
  stray.message = R"({"command":"plugin:window|is_maximized"})";
  runtime.webview.on_message->Invoke(&runtime.webview, &stray);
  // An answer that should not come cannot be waited for, so messages are pumped for 200 ms and the
  // total must still be 6.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  pump_until([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(runtime.webview.posted.size(), 6u);
}

TEST_F(PageHostRuntime, EventsReachListenersUntilANewDocumentLoads) {
  auto host = start();
  ASSERT_TRUE(host);
  const std::string ours = "http://tovra.localhost/index.html";
  auto posted = call(
      ours,
      R"({"id":1,"command":"plugin:event|listen","args":{"event":"popup-payload","handler":7}})",
      1);
  // The answer carries the listener's id, 1, which differs from the handler number 7 the page
  // supplied.
  EXPECT_EQ(posted.back(), R"({"call":1,"answer":[true,1]})");
  host->deliver("popup-payload", R"({"title":"t"})");
  // Nobody listens for this event, so it must add nothing to the list.
  host->deliver("scan-progress", "null");
  // One answer to the listen call plus one delivered event make 2. No pumping is needed here, as
  // the delivery is expected at once.
  ASSERT_EQ(runtime.webview.posted.size(), 2u);
  EXPECT_EQ(runtime.webview.posted.back(),
            R"({"sink":7,"message":{"event":"popup-payload","id":1,"payload":{"title":"t"}}})");

  NavigationArgs reload;
  // Loading our own page again is allowed, but the old document's handlers are gone with it, so
  // the host has to forget its listeners.
  reload.uri = ours;
  runtime.webview.on_navigation->Invoke(&runtime.webview, &reload);
  EXPECT_FALSE(reload.cancel);
  host->deliver("popup-payload", R"({"title":"t"})");
  // The count staying at 2 shows that the repeated event found no listener.
  EXPECT_EQ(runtime.webview.posted.size(), 2u);
}

TEST_F(PageHostRuntime, KeepsThePageOnOurOriginAndSendsWebLinksToTheBrowser) {
  auto host = start();
  ASSERT_TRUE(host);
  // Leaving our origin is cancelled in each case. Only a web link the user followed is passed on
  // to the browser; one started by a script is not, and neither is a file address, even when the
  // user caused it.
  struct Case {
    const char* uri;
    bool by_user;
    bool cancelled;
    bool opened;
  } cases[] = {
      {"http://tovra.localhost/popup.html", false, false, false},
      {"https://tovra.example/help", true, true, true},
      {"https://tovra.example/script", false, true, false},
      {"file:///C:/Users/me/Downloads/dropped.pdf", true, true, false},
      {"file:///C:/Users/me/Downloads/dropped.pdf", false, true, false},
  };
  // Counts the links expected in the browser so far. An unwanted one is not noticed in its own row
  // but breaks the final count.
  std::size_t opened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    NavigationArgs args;
    args.uri = c.uri;
    args.by_user = c.by_user;
    runtime.webview.on_navigation->Invoke(&runtime.webview, &args);
    EXPECT_EQ(args.cancel, c.cancelled);
    if (c.opened) {
      ++opened;
      // The link may reach the app after the handler returns, so the test waits for it while
      // messages run.
      EXPECT_TRUE(pump_until([&] { return app->opened().size() == opened; }));
      EXPECT_EQ(app->opened().back(), c.uri);
    }
  }
  // A page never gets a window of its own; a web link asked for one goes to the browser.
  NewWindowArgs blank;
  blank.uri = "https://tovra.example/blank";
  blank.by_user = TRUE;
  runtime.webview.on_new_window->Invoke(&runtime.webview, &blank);
  EXPECT_TRUE(blank.handled);
  EXPECT_TRUE(pump_until([&] { return app->opened().size() == opened + 1; }));
  // Even our own page gets no second window, and being no web link for the browser, it must not be
  // opened there either.
  NewWindowArgs own;
  own.uri = "http://tovra.localhost/popup.html";
  runtime.webview.on_new_window->Invoke(&runtime.webview, &own);
  EXPECT_TRUE(own.handled);
  // The pause gives an unwanted open time to turn up before the final count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(app->opened().size(), opened + 1);
}

// Covers both moments of failure: the creation call refusing at once, and the environment's answer
// arriving later with an error.
TEST_F(PageHostRuntime, ARuntimeThatFailsIsToldAndLogged) {
  runtime.create_result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  ::testing::internal::CaptureStderr();
  // The fake refuses before keeping the handler, so the error comes back through the return value
  // as well as the log.
  auto now = create_page_host_with(window, services, &fake_create);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[webview] The WebView2 runtime is missing"));
  ASSERT_FALSE(now);
  EXPECT_THAT(now.error(), StartsWith(std::string(kRuntimeMissing)));

  // Failing later, when the environment's answer comes: the window shows why.
  runtime.create_result = S_OK;
  // Creation succeeds this time, because the request was accepted and its outcome is still open.
  auto later = create_page_host_with(window, services, &fake_create);
  ASSERT_TRUE(later);
  ::testing::internal::CaptureStderr();
  // E_ACCESSDENIED is 0x80070005, the code expected in both the log and the window.
  runtime.finish(E_ACCESSDENIED);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[webview] The webview could not start (0x80070005)"));
  // Exactly one message is expected, which also shows that the immediate failure above put nothing
  // in the window.
  EXPECT_THAT(window.messages, ElementsAre("The webview could not start (0x80070005)"));
}

}  // namespace
}  // namespace tovra::framework::win32
