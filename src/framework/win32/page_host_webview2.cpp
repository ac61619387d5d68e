// The page of a Win32 window in a WebView2 webview: pages served from inside the program on an
// origin of their own, the command bridge over web messages, host events, and navigation kept on
// our own pages.
#include <shlwapi.h>

#include <memory>

#include "core/log.hpp"
#include "framework/dispatch.hpp"
#include "framework/framework_commands.hpp"
#include "framework/navigation.hpp"
#include "framework/page_assets.hpp"
#include "framework/page_bridge.hpp"
#include "framework/runtime.hpp"
#include "framework/web_message_bridge.hpp"
#include "framework/win32/page_host.hpp"
#include "framework/win32/webview2_com.hpp"
#include "framework/win32/webview2_loader.hpp"
#include "framework/win32/webview2_page_host.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::framework::win32 {
namespace {

using namespace webview2;
using platform::windows::wide_from_utf8;

void log_line(std::string_view text) {
  log::tagged("webview", text);
}

// ---- Answers from any thread, handed to the event loop's thread ----

// A message-only window whose queue runs closures on the thread that made it. One serves every
// page of the event loop's thread and lives as long as the process, so an answer that comes after
// its page has gone still finds a queue (and then no page).
class LoopPost {
 public:
  // Event loop's thread only; null when no window could be made.
  static LoopPost* of_event_loop() {
    // The lambda runs once, and its result is kept even when it is null, so a failed first call is
    // not tried again. The window belongs to the thread making that first call, which is why it
    // has to be the event loop's.
    static LoopPost* const post = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &LoopPost::procedure;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"TovraPageHostPost";
      if (RegisterClassExW(&wc) == 0) return static_cast<LoopPost*>(nullptr);
      HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
      return hwnd != nullptr ? new LoopPost(hwnd) : nullptr;
    }();
    return post;
  }
  // Runs `fn` on the loop's thread later; from any thread.
  void post(std::function<void()> fn) {
    // The closure crosses the message queue as a raw pointer. Once PostMessageW succeeds,
    // `procedure` owns it; when it fails, the closure is freed here and never runs.
    auto* boxed = new std::function<void()>(std::move(fn));
    if (!PostMessageW(hwnd_, kRun, 0, reinterpret_cast<LPARAM>(boxed))) delete boxed;
  }

 private:
  static constexpr UINT kRun = WM_APP + 0x51;
  explicit LoopPost(HWND hwnd) : hwnd_(hwnd) {}
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kRun) {
      // Takes ownership back before the call, so the closure and what it captured are freed on the
      // loop's thread once it has run.
      std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lparam));
      (*fn)();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  const HWND hwnd_;
};

class Page;

// Answers one page call. The first answer, from whatever thread, is posted to the loop, which
// hands it to the page if the page is still there. A responder dropped without an answer answers
// with an error rather than leave the page's promise hanging.
class PostedResponder final : public Responder {
 public:
  PostedResponder(std::weak_ptr<Page> page, LoopPost* post, std::int64_t id)
      : page_(std::move(page)), post_(post), id_(id) {}
  // Goes through `send` like a real answer, so after a resolve or reject it does nothing.
  ~PostedResponder() override { send(rejected_answer(kUnanswered)); }
  void resolve(std::string json_text) override { send(resolved_answer(json_text)); }
  void reject(std::string error) override { send(rejected_answer(error)); }

 private:
  void send(std::string answer);
  std::weak_ptr<Page> page_;
  // Not owned; it stays valid because the one LoopPost is never deleted.
  LoopPost* post_;
  const std::int64_t id_;
  std::atomic<bool> answered_{false};
};

// ---- The page ----

class Page final : public std::enable_shared_from_this<Page> {
 public:
  // `window` is kept by reference and must outlive the page. `post` must not be null: it is used
  // later without a check.
  Page(PageWindow& window, const PageServices& services, LoopPost* post)
      : window_(window), services_(services), post_(post) {}
  ~Page() {
    // The controller is still null when the page goes before `controller_ready` has run.
    if (controller_) controller_->Close();
  }

  // Asks for the environment; its answer arrives later on this thread.
  std::expected<void, Error> start(CreateEnvironment create);
  // The webview starts in the background, so a resize may come before there is a controller. The
  // size is remembered for `configure`: a resize to 800 by 600 during the start becomes the
  // webview's first size.
  void resize(const RECT& client) {
    bounds_ = client;
    if (controller_) controller_->put_Bounds(client);
  }
  void moved() {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }
  void focus() {
    if (controller_) controller_->MoveFocus(kMoveFocusProgrammatic);
  }
  // Posts one message per listener, each with its own handler and id, so two listeners to one
  // event get two messages.
  void deliver(std::string_view event, std::string_view payload_json) {
    for (const auto& target : listeners_.targets(window_.definition().label, event))
      post_message(
          web_message_event(target.handler, event_message(event, target.id, payload_json)));
  }
  void answer(std::int64_t id, const std::string& answer_text) {
    post_message(web_message_answer(id, answer_text));
  }

 private:
  // For failures found after `start` has returned, when there is no caller left to take an error;
  // the window shows the text instead.
  void fail(const std::string& text) {
    log_line(text);
    window_.show_message(text);
  }
  HRESULT environment_ready(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT controller_ready(HRESULT result, ICoreWebView2Controller* controller);
  void configure();
  // Text sent before the webview exists is dropped, not queued.
  void post_message(const std::string& text) {
    if (webview_) webview_->PostWebMessageAsString(wide_from_utf8(text).c_str());
  }
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_resource(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  void open_outside(std::string url) {
    // The closure holds the app and the address itself and not `this`, so it does not depend on
    // the page still being there.
    Runtime::shared().post_blocking([app = services_.app, url = std::move(url)] {
      if (auto opened = app->open_url(url); !opened) log_line(opened.error());
    });
  }

  PageWindow& window_;
  // A copy, but `builder` and `context` inside it remain borrowed pointers whose targets must
  // outlive the page.
  const PageServices services_;
  LoopPost* post_;
  // Kept after the start because `on_resource` makes its responses with it.
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> webview_;
  std::optional<RECT> bounds_;
  EventListeners listeners_;
};

// `exchange` returns the old value: the first caller reads false and goes on, later ones read true
// and return, even when they race from different threads. The closure copies the page reference
// and the id because the responder may be destroyed before the loop runs it.
void PostedResponder::send(std::string answer) {
  if (answered_.exchange(true)) return;
  post_->post([page = page_, id = id_, answer = std::move(answer)] {
    if (auto live = page.lock()) live->answer(id, answer);
  });
}

// The weak reference keeps a late callback from reaching a page that has gone.
template <typename Interface, const GUID& Iid, typename... Args, typename F>
ComRef<Interface> page_handler(const std::shared_ptr<Page>& page, F member) {
  return Handler<Interface, Iid, Args...>::make(
      [weak = std::weak_ptr<Page>(page), member](Args... args) -> HRESULT {
        // The strong reference lasts for the whole call, so the page cannot be destroyed under a
        // running callback, even if its host lets go of it meanwhile. With the page gone the
        // callback reports success and does nothing.
        auto live = weak.lock();
        return live ? member(*live, args...) : S_OK;
      });
}

// The page must already be owned by a shared_ptr, or `shared_from_this` throws; that is why this
// work is not in the constructor. Success means only that the request was accepted, and the
// outcome goes to `environment_ready`.
std::expected<void, Error> Page::start(CreateEnvironment create) {
  // A folder that cannot be made does not stop the start; its path is passed on all the same.
  std::error_code ignored;
  std::filesystem::create_directories(services_.user_data_folder, ignored);
  auto handler = page_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                              kIidEnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
      shared_from_this(), [](Page& page, HRESULT result, ICoreWebView2Environment* environment) {
        return page.environment_ready(result, environment);
      });
  // The null arguments ask for the installed WebView2 runtime and for default options.
  const HRESULT started =
      create(nullptr, services_.user_data_folder.c_str(), nullptr, handler.get());
  if (FAILED(started)) return std::unexpected(environment_failure_text(started));
  return {};
}

HRESULT Page::environment_ready(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    // A success code that comes with a null pointer has no error to describe, so E_FAIL is
    // reported for it. The callback itself still returns S_OK, since `fail` has dealt with the
    // problem.
    fail(environment_failure_text(FAILED(result) ? result : E_FAIL));
    return S_OK;
  }
  // A callback's argument belongs to its caller and may be released after the return, so a
  // reference of our own is needed to keep it.
  environment_ = ComRef<ICoreWebView2Environment>::borrow(environment);
  auto handler = page_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                              kIidControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
      shared_from_this(), [](Page& page, HRESULT done, ICoreWebView2Controller* controller) {
        return page.controller_ready(done, controller);
      });
  // The second asynchronous step: the window becomes the webview's parent now, and the controller
  // arrives in `controller_ready`.
  if (const HRESULT asked =
          environment_->CreateCoreWebView2Controller(window_.hwnd(), handler.get());
      FAILED(asked))
    fail(environment_failure_text(asked));
  return S_OK;
}

HRESULT Page::controller_ready(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    fail(environment_failure_text(FAILED(result) ? result : E_FAIL));
    return S_OK;
  }
  controller_ = ComRef<ICoreWebView2Controller>::borrow(controller);
  if (FAILED(controller_->get_CoreWebView2(webview_.put())) || !webview_) {
    fail("The webview could not start (no webview in its controller)");
    return S_OK;
  }
  configure();
  return S_OK;
}

// The order matters: settings, handlers, request filter and bridge script all come before
// Navigate. A handler added after it could miss the first page's events, and the first document
// could be created without the bridge.
void Page::configure() {
  const WindowDefinition& definition = window_.definition();
  ComRef<ICoreWebView2Settings> settings;
  if (SUCCEEDED(webview_->get_Settings(settings.put())) && settings) {
    settings->put_IsScriptEnabled(TRUE);
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
  }
  // A transparent window without a colour of its own shows only what its page paints; the
  // webview takes an alpha of 0 or 255 only.
  if (auto controller2 = controller_.query<ICoreWebView2Controller2>(kIidController2)) {
    Color background{255, 255, 255, 255};  // A, R, G, B
    if (definition.transparent) background = {0, 0, 0, 0};
    // The definition's colour is R, G, B, A and the webview's is A, R, G, B. A colour given here
    // wins over both the white default and `transparent`: {10, 20, 30, 128} becomes {255, 10, 20,
    // 30}, and with an alpha of 0 it becomes {0, 10, 20, 30}.
    if (const auto& c = definition.background_color)
      background = {static_cast<BYTE>((*c)[3] == 0 ? 0 : 255), (*c)[0], (*c)[1], (*c)[2]};
    controller2->put_DefaultBackgroundColor(background);
  }
  // Files dropped on a page are not the page's: the webview would open them in its place.
  if (auto controller4 = controller_.query<ICoreWebView2Controller4>(kIidController4))
    controller4->put_AllowExternalDrop(FALSE);

  const auto self = shared_from_this();
  // Shared by the four registrations below, each overwriting it; a token serves only to remove a
  // handler, and these stay as long as the webview.
  Token token;
  // The temporary handler is released at the end of the statement; the webview holds its own
  // reference from then on.
  webview_->add_WebMessageReceived(
      page_handler<ICoreWebView2WebMessageReceivedEventHandler, kIidWebMessageReceivedHandler,
                   ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>(
          self,
          [](Page& p, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            return p.on_web_message(args);
          })
          .get(),
      &token);
  webview_->add_WebResourceRequested(
      page_handler<ICoreWebView2WebResourceRequestedEventHandler, kIidWebResourceRequestedHandler,
                   ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>(
          self,
          [](Page& p, ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return p.on_resource(args);
          })
          .get(),
      &token);
  webview_->add_NavigationStarting(
      page_handler<ICoreWebView2NavigationStartingEventHandler, kIidNavigationStartingHandler,
                   ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
          self,
          [](Page& p, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            return p.on_navigation(args);
          })
          .get(),
      &token);
  webview_->add_NewWindowRequested(
      page_handler<ICoreWebView2NewWindowRequestedEventHandler, kIidNewWindowRequestedHandler,
                   ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
          self,
          [](Page& p, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            return p.on_new_window(args);
          })
          .get(),
      &token);
  // WebResourceRequested is raised only for addresses that match a filter. This one covers
  // everything under our origin, whether document, script, image or fetch.
  webview_->AddWebResourceRequestedFilter(wide_from_utf8(std::string(kPageOrigin) + "/*").c_str(),
                                          kWebResourceContextAll);
  // Needs no page, only the log, so it is a plain Handler without the weak reference.
  auto script_added =
      Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
              kIidScriptAddedHandler, HRESULT, LPCWSTR>::make([](HRESULT result, LPCWSTR) {
        if (FAILED(result)) log_line("the page bridge could not be installed");
        return S_OK;
      });
  webview_->AddScriptToExecuteOnDocumentCreated(wide_from_utf8(web_message_bridge_script()).c_str(),
                                                script_added.get());

  // Prefers the last size that `resize` saw during the start; a window that reported none is
  // measured here.
  RECT client{};
  if (bounds_)
    client = *bounds_;
  else
    GetClientRect(window_.hwnd(), &client);
  controller_->put_Bounds(client);
  controller_->put_IsVisible(TRUE);
  // A page named "index.html" is asked for as the origin followed by "/index.html". The request
  // passes through `on_navigation` first and is then served by `on_resource`.
  webview_->Navigate(wide_from_utf8(std::string(kPageOrigin) + "/" + definition.page).c_str());
}

// Takes one call from the page: parse, check the origin, dispatch. The answer does not depend on
// this method's return; it comes back through the responder and the loop's queue, possibly much
// later.
HRESULT Page::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  CoString source;
  CoString text;
  args->get_Source(source.put());
  // Fails when the page posted something other than a string; such a message is ignored without a
  // log line.
  if (FAILED(args->TryGetWebMessageAsString(text.put()))) return S_OK;
  auto parsed = parse_page_call(text.utf8());
  if (!parsed || !parsed->id) {
    // Without a call number there is nobody to answer.
    log_line("a page message that is no call was dropped: " +
             (parsed ? std::string("no call number") : parsed.error()));
    return S_OK;
  }
  // Made before the origin check so that a refusal reaches the same call number. From here on,
  // dropping the responder still answers the call.
  auto responder = std::make_shared<PostedResponder>(weak_from_this(), post_, *parsed->id);
  // Only our own pages may call anything; a document of any other origin is refused outright.
  if (!is_same_origin(source.utf8(), kPageOrigin)) {
    responder->reject(not_allowed_text(parsed->command));
    return S_OK;
  }
  const std::string label = window_.definition().label;
  Call call{std::move(parsed->command), std::move(parsed->args), label, services_.app,
            std::move(responder)};
  const InvokeHandler none;
  // Offers the call to the builder's handler, or an empty one without a builder, and to the
  // framework's own commands, which work on this page's listeners and window controls.
  dispatch_call(
      std::move(call), services_.builder ? services_.builder->invoke : none, [this](Call c) {
        // Without an application context the framework's commands get an empty list of grants.
        static const std::vector<CommandGrant> kNoGrant;
        return serve_framework_command(std::move(c),
                                       services_.context ? services_.context->grant : kNoGrant,
                                       listeners_, &window_.controls());
      });
  return S_OK;
}

HRESULT Page::on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  // Returning without a response leaves the request to the webview's normal handling, here and for
  // other origins below.
  if (FAILED(args->get_Request(request.put())) || !request || !environment_) return S_OK;
  CoString uri;
  request->get_Uri(uri.put());
  const std::string address = uri.utf8();
  if (!is_same_origin(address, kPageOrigin)) return S_OK;
  const std::string path = url_path(address);

  int status = 200;
  const char* reason = "OK";
  std::string type;
  std::vector<std::uint8_t> body;
  static const EmbeddedAssets kNoAssets;
  auto asset = serve_asset(services_.context ? services_.context->assets : kNoAssets, path);
  if (asset) {
    body = std::move(asset->bytes);
    type = std::move(asset->content_type);
  } else {
    // The error's text decides the status: one starting with "asset not found: " gives 404, any
    // other gives 500. The prefix must match what `serve_asset` writes, or missing files turn into
    // 500s. The text itself becomes the body.
    const bool missing = asset.error().starts_with("asset not found: ");
    status = missing ? 404 : 500;
    reason = missing ? "Not Found" : "Internal Server Error";
    type = "text/plain";
    body.assign(asset.error().begin(), asset.error().end());
  }
  // The stream copies the bytes, so `body` may go when this method returns. It comes with a
  // reference already counted for us, hence `adopt` and not `borrow`.
  ComRef<IStream> stream = ComRef<IStream>::adopt(
      SHCreateMemStream(body.empty() ? nullptr : body.data(), static_cast<UINT>(body.size())));
  ComRef<ICoreWebView2WebResourceResponse> response;
  const std::wstring headers = wide_from_utf8("Content-Type: " + type);
  if (SUCCEEDED(environment_->CreateWebResourceResponse(
          stream.get(), status, wide_from_utf8(reason).c_str(), headers.c_str(), response.put())) &&
      response)
    args->put_Response(response.get());
  return S_OK;
}

HRESULT Page::on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
  CoString uri;
  args->get_Uri(uri.put());
  // Stays FALSE if the query fails, so a navigation of unknown origin is not treated as a user's
  // click.
  BOOL by_user = FALSE;
  args->get_IsUserInitiated(&by_user);
  const std::string target = uri.utf8();
  switch (navigation_verdict(target, by_user ? NavigationCause::Link : NavigationCause::Other,
                             kPageOrigin)) {
    case NavigationVerdict::Load:
      // A new document starts with no subscriptions; the old one's must not get its events.
      listeners_.drop(window_.definition().label);
      return S_OK;
    case NavigationVerdict::OpenExternally:
      open_outside(target);
      break;
    case NavigationVerdict::Refuse:
      log_line("refused to leave the page for " + target);
      break;
  }
  // Reached for OpenExternally and Refuse alone; Load has returned above, and the current page
  // stays in place.
  args->put_Cancel(TRUE);
  return S_OK;
}

HRESULT Page::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Our pages open no windows of their own.
  args->put_Handled(TRUE);
  CoString uri;
  args->get_Uri(uri.put());
  BOOL by_user = FALSE;
  args->get_IsUserInitiated(&by_user);
  const std::string target = uri.utf8();
  // The same verdicts as for navigation, but Load does nothing here: the request is already marked
  // handled, so no window opens.
  const auto verdict = navigation_verdict(
      target, by_user ? NavigationCause::Link : NavigationCause::Other, kPageOrigin);
  if (verdict == NavigationVerdict::OpenExternally)
    open_outside(target);
  else if (verdict == NavigationVerdict::Refuse)
    log_line("refused to open a window for " + target);
  return S_OK;
}

// Holds the lasting strong reference to the page, while callbacks and pending answers hold weak
// ones. Destroying the host therefore destroys the page and closes its webview, at the latest when
// a running callback ends.
class WebView2PageHost final : public PageHost {
 public:
  explicit WebView2PageHost(std::shared_ptr<Page> page) : page_(std::move(page)) {}
  void resize(const RECT& client) override { page_->resize(client); }
  void moved() override { page_->moved(); }
  void focus() override { page_->focus(); }
  void deliver(std::string_view event, std::string_view payload_json) override {
    page_->deliver(event, payload_json);
  }

 private:
  std::shared_ptr<Page> page_;
};

// For failures known before the host is returned: the text is logged and given to the caller, and
// the window is not told from here.
std::expected<std::unique_ptr<PageHost>, Error> refuse(std::string text) {
  log_line(text);
  return std::unexpected(std::move(text));
}

}  // namespace

// The caller supplies the function that makes the environment. CoInitializeEx also succeeds, with
// S_FALSE, when the thread is already in such an apartment, so later windows pass; it fails if the
// thread was set up as multithreaded.
std::expected<std::unique_ptr<PageHost>, Error> create_page_host_with(
    PageWindow& window, const PageServices& services, webview2::CreateEnvironment create) {
  // The webview's objects live in the event loop's single-threaded apartment.
  if (const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(com))
    return refuse(
        "The webview could not start: the event loop's thread is not a single-threaded "
        "COM apartment");
  LoopPost* post = LoopPost::of_event_loop();
  if (post == nullptr)
    return refuse("The webview could not start: no message window for its answers");
  auto page = std::make_shared<Page>(window, services, post);
  // On an error the page is destroyed on return, before any controller exists. On success the host
  // is returned while the webview is still starting.
  if (auto started = page->start(create); !started) return refuse(started.error());
  return std::make_unique<WebView2PageHost>(std::move(page));
}

std::expected<std::unique_ptr<PageHost>, Error> create_page_host(PageWindow& window,
                                                                 const PageServices& services) {
  // Looks for the loader first, so that when it cannot be loaded the caller gets that error before
  // COM or the message window is touched.
  auto create = webview2::load_loader_beside_program();
  if (!create) return refuse(create.error());
  return create_page_host_with(window, services, *create);
}

}  // namespace tovra::framework::win32
