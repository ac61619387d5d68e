#include "framework/gtk/desktop_app.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/log.hpp"
#include "framework/framework_commands.hpp"
#include "framework/gtk/main_thread.hpp"
#include "framework/gtk/page_navigation.hpp"
#include "framework/gtk/permissions.hpp"
#include "framework/page_assets.hpp"
#include "platform/known_folders.hpp"

namespace tovra::framework::gtk {
namespace {

constexpr const char* kMessageHandler = "tovra";

// Defines the host object before any page script runs. The host answers every call with the
// text [true, value] or [false, error text] as the reply's error message, which WebKit carries to
// the page as it stands; a reply value would have to be a script value built in the engine's
// shared context of the moment, which WebKit replaces after a quiet spell, and a value from any
// other context wrecks the engine's heap. A resolved reply comes only from WebKit itself, for a
// call the host let go; a rejection that is not the host's text is WebKit's own.
std::string bridge_script() {
  return R"js((function () {
  var handler = window.webkit.messageHandlers.tovra;
  window.__TOVRA_HOST__ = Object.freeze({
    invoke: function (command, args) {
      var message = JSON.stringify({ command: command, args: args === undefined ? {} : args });
      return handler.postMessage(message).then(
        function () {
          throw )js" +
         json_string(kUnanswered) + R"js(;
        },
        function (reply) {
          var text = reply instanceof Error ? reply.message : String(reply);
          var answer;
          try {
            answer = JSON.parse(text);
          } catch (e) {
            throw text;
          }
          if (!Array.isArray(answer) || answer.length !== 2) throw text;
          if (answer[0]) return answer[1];
          throw answer[1];
        });
    },
  });
})();)js";
}

std::string page_uri(std::string_view page) {
  return std::string(kPageOrigin) + "/" + std::string(page);
}

// Answers one page call through the message handler's reply. WebKit's objects are touched on the
// event loop only: the responder takes its reference to the reply there, and the first answer,
// from whatever thread, hands it to one closure posted to the loop, which answers and lets go. A
// responder dropped without an answer answers with an error rather than leave the call hanging.
class ReplyResponder final : public Responder {
 public:
  // Loop only.
  explicit ReplyResponder(WebKitScriptMessageReply* reply)
      : reply_(webkit_script_message_reply_ref(reply)) {}
  ~ReplyResponder() override {
    if (reply_.load() != nullptr) send(rejected_answer(kUnanswered));
  }
  void resolve(std::string json_text) override { send(resolved_answer(std::move(json_text))); }
  void reject(std::string error) override { send(rejected_answer(error)); }

 private:
  void send(std::string text) {
    WebKitScriptMessageReply* reply = reply_.exchange(nullptr);
    if (reply == nullptr) return;
    // WebKit reads the text as UTF-8 and would take a text it cannot read for no answer at all.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
      gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
      text = valid;
      g_free(valid);
    }
    post_to_main([reply, text = std::move(text)] {
      webkit_script_message_reply_return_error_message(reply, text.c_str());
      webkit_script_message_reply_unref(reply);
    });
  }

  // Until the first answer; then owned by its closure.
  std::atomic<WebKitScriptMessageReply*> reply_;
};

void serve_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& app = *static_cast<DesktopApp*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = serve_asset(app.context().assets, path ? path : "");
  if (!asset && asset.error().starts_with("asset not found: ")) {
    const std::string& body = asset.error();
    GInputStream* stream = g_memory_input_stream_new_from_data(
        g_strdup(body.c_str()), static_cast<gssize>(body.size()), g_free);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    return;
  }
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto size = static_cast<gint64>(asset->bytes.size());
  GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // The pages see the type in the response's headers too (fetch, XHR).
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", asset->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Local storage and the rest of the webview's data outlive the process; both windows share them.
// The windows' icon from the context's PNG; null when there is none or it does not decode.
GdkPixbuf* window_icon(std::span<const std::uint8_t> png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    if (icon != nullptr) g_object_ref(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  if (icon == nullptr) log::tagged("window", "the window icon could not be decoded");
  return icon;
}

// GDK reports monitors in logical pixels; the host works in physical ones.
Monitor physical_monitor(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle whole;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &whole);
  gdk_monitor_get_workarea(monitor, &work);
  const auto position = [&](const GdkRectangle& r) {
    return PhysicalPosition{r.x * scale, r.y * scale};
  };
  const auto size = [&](const GdkRectangle& r) {
    return PhysicalSize{static_cast<std::uint32_t>(std::max(0, r.width) * scale),
                        static_cast<std::uint32_t>(std::max(0, r.height) * scale)};
  };
  Monitor out;
  if (const char* model = gdk_monitor_get_model(monitor)) out.name = model;
  out.size = size(whole);
  out.position = position(whole);
  out.work_area = {position(work), size(work)};
  out.scale_factor = scale;
  return out;
}

WebKitWebsiteDataManager* website_data(const std::string& identifier) {
  const auto local = platform::local_app_data_folder();
  if (!local) {
    log::tagged("webview", "no local data folder; page storage lasts only this run");
    return webkit_website_data_manager_new_ephemeral();
  }
  const auto base = *local / identifier / "webview";
  const std::string data = (base / "data").string();
  const std::string cache = (base / "cache").string();
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER,
                                                  "base-data-directory", data.c_str(),
                                                  "base-cache-directory", cache.c_str(), nullptr));
}

}  // namespace

// ---- Windows ----

template <typename T, typename F>
std::expected<T, Error> DesktopWindow::with_window(F op) const {
  return call_on_main([this, &op]() -> std::expected<T, Error> {
    if (!alive_ || window_ == nullptr)
      return std::unexpected("window " + definition_.label + " is closed");
    return op(GTK_WINDOW(window_));
  });
}

std::expected<void, Error> DesktopWindow::show() {
  return with_window<void>([](GtkWindow* w) -> std::expected<void, Error> {
    gtk_widget_show(GTK_WIDGET(w));
    return {};
  });
}

std::expected<void, Error> DesktopWindow::hide() {
  return with_window<void>([](GtkWindow* w) -> std::expected<void, Error> {
    gtk_widget_hide(GTK_WIDGET(w));
    return {};
  });
}

std::expected<void, Error> DesktopWindow::set_focus() {
  return with_window<void>([](GtkWindow* w) -> std::expected<void, Error> {
    gtk_window_present(w);
    return {};
  });
}

std::expected<bool, Error> DesktopWindow::is_visible() const {
  return with_window<bool>([](GtkWindow* w) -> std::expected<bool, Error> {
    return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)));
  });
}

std::expected<void, Error> DesktopWindow::emit(std::string_view event,
                                               const json::Ordered& payload) {
  if (!alive_) return std::unexpected("window " + definition_.label + " is closed");
  post_to_main([&app = app_, label = definition_.label, event = std::string(event),
                payload = json::dump_compact(payload)] { app.deliver(label, event, payload); });
  return {};
}

std::expected<void, Error> DesktopWindow::unminimize() {
  return with_window<void>([](GtkWindow* w) -> std::expected<void, Error> {
    gtk_window_deiconify(w);
    return {};
  });
}

std::expected<std::optional<Monitor>, Error> DesktopWindow::current_monitor() const {
  return with_window<std::optional<Monitor>>(
      [](GtkWindow* w) -> std::expected<std::optional<Monitor>, Error> {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
        GdkMonitor* monitor = nullptr;
        if (gdk_window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(w))) {
          monitor = gdk_display_get_monitor_at_window(display, gdk_window);
        } else {
          // Never shown: the monitor under the place the window will appear.
          int x = 0, y = 0;
          gtk_window_get_position(w, &x, &y);
          monitor = gdk_display_get_monitor_at_point(display, x, y);
        }
        if (monitor == nullptr) return std::optional<Monitor>();
        return physical_monitor(monitor);
      });
}

std::expected<std::optional<Monitor>, Error> DesktopWindow::primary_monitor() const {
  return with_window<std::optional<Monitor>>(
      [](GtkWindow* w) -> std::expected<std::optional<Monitor>, Error> {
        GdkMonitor* monitor =
            gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(w)));
        if (monitor == nullptr) return std::optional<Monitor>();
        return physical_monitor(monitor);
      });
}

std::expected<void, Error> DesktopWindow::set_position(PhysicalPosition position) {
  return with_window<void>([position](GtkWindow* w) -> std::expected<void, Error> {
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    gtk_window_move(w, static_cast<int>(std::floor(static_cast<double>(position.x) / scale)),
                    static_cast<int>(std::floor(static_cast<double>(position.y) / scale)));
    return {};
  });
}

std::expected<void, PinError> DesktopWindow::pin_on_top() {
  auto pinned = with_window<void>([](GtkWindow* w) -> std::expected<void, Error> {
    gtk_window_set_keep_above(w, TRUE);
    // Raising does not activate; a hidden window has nothing to raise and stays hidden.
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
        gdk_window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(w)))
      gdk_window_raise(gdk_window);
    return {};
  });
  if (!pinned) return std::unexpected(PinError{PinError::Step::Handle, pinned.error()});
  return {};
}

void DesktopWindow::create(WebKitWebContext* context, WebKitWebView* related) {
  const auto& d = definition_;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, d.title.c_str());
  gtk_window_set_default_size(w, d.width, d.height);
  gtk_window_set_decorated(w, d.decorations);
  gtk_window_set_resizable(w, d.resizable);
  gtk_window_set_keep_above(w, d.always_on_top);
  gtk_window_set_skip_taskbar_hint(w, d.skip_taskbar);
  gtk_window_set_skip_pager_hint(w, d.skip_taskbar);
  gtk_window_set_focus_on_map(w, d.focus);
  gtk_window_set_deletable(w, d.closable);
  if (GdkPixbuf* icon = window_icon(app_.context().window_icon_png)) {
    gtk_window_set_icon(w, icon);
    g_object_unref(icon);
  }
  if (d.position) gtk_window_move(w, (*d.position)[0], (*d.position)[1]);
  if (d.min_size) {
    GdkGeometry hints{};
    hints.min_width = (*d.min_size)[0];
    hints.min_height = (*d.min_size)[1];
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (d.transparent) {
    // Without a compositor there is no alpha visual; the window is then simply opaque.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)))
      gtk_widget_set_visual(window_, visual);
    gtk_widget_set_app_paintable(window_, TRUE);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler,
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::tovra", G_CALLBACK(on_page_call),
                   this);

  // One web process for all our pages, so a local-storage write in one window is there for the
  // other's next read rather than some time later.
  view_ = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                 "user-content-manager", content, nullptr))
                  : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                 "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  // The pages are flat documents; compositing through GL doubles the web process's memory.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // A transparent window without a colour of its own shows only what its page paints.
  GdkRGBA background = d.transparent ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{1, 1, 1, 1};
  if (d.background_color) {
    const auto& c = *d.background_color;
    background = {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0};
  }
  webkit_web_view_set_background_color(view_, &background);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  keep_on_own_pages(view_, *this);
  alive_ = true;
  webkit_web_view_load_uri(view_, page_uri(d.page).c_str());
  if (d.visible) gtk_widget_show(window_);
}

void DesktopWindow::resize(int width, int height) {
  asked_size_ = {width, height};
  pending_size_ = asked_size_;
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

std::array<int, 2> DesktopWindow::coming_size() const {
  if (pending_size_) {
    auto size = *pending_size_;
    if (min_size_) size = {std::max(size[0], (*min_size_)[0]), std::max(size[1], (*min_size_)[1])};
    return size;
  }
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return {width, height};
}

gboolean DesktopWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto& window = *static_cast<DesktopWindow*>(self);
  if (window.pending_size_ && window.coming_size() == std::array{event->width, event->height})
    window.pending_size_.reset();
  return FALSE;
}

void DesktopWindow::set_min_size(int width, int height) {
  min_size_ = {width, height};
  GdkGeometry hints{};
  hints.min_width = width;
  hints.min_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  // The toolkit held an earlier, smaller size to the old minimum; ask for it again.
  if (asked_size_) gtk_window_resize(GTK_WINDOW(window_), (*asked_size_)[0], (*asked_size_)[1]);
}

void DesktopWindow::close_toolkit_window() {
  if (view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    g_signal_handlers_disconnect_by_data(view_, this);
  }
  // Its "destroy" handler marks the window gone.
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

bool DesktopWindow::close_prevented() {
  const auto& handler = app_.builder().window_event_handler;
  WindowEvent event{WindowEvent::Kind::CloseRequested};
  if (handler) handler(*this, event);
  return event.close_prevented;
}

void DesktopWindow::request_close() {
  if (!alive_ || close_prevented()) return;
  gtk_widget_destroy(window_);
}

gboolean DesktopWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  return static_cast<DesktopWindow*>(self)->close_prevented() ? TRUE : FALSE;
}

void DesktopWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<DesktopWindow*>(self);
  window->alive_ = false;
  window->app_.drop_listeners(window->definition_.label);
  window->window_ = nullptr;
  window->view_ = nullptr;
}

void DesktopWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document starts with no subscriptions; the old one's must not get its events.
  auto* window = static_cast<DesktopWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) window->app_.drop_listeners(window->definition_.label);
}

gboolean DesktopWindow::on_page_call(WebKitUserContentManager*, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<DesktopWindow*>(self);
  window->app_.handle_page_call(*window, message, reply);
  return TRUE;
}

// ---- Application ----

std::expected<void, Error> DesktopApp::create_windows() {
  web_context_ =
      webkit_web_context_new_with_website_data_manager(website_data(context_.identifier));
  webkit_web_context_register_uri_scheme(web_context_, std::string(kPageScheme).c_str(),
                                         serve_page_request, this, nullptr);
  // The later windows share the first one's web process.
  WebKitWebView* first_view = nullptr;
  for (const auto& definition : context_.windows) {
    auto window = std::make_shared<DesktopWindow>(*this, definition);
    window->create(web_context_, first_view);
    if (first_view == nullptr) first_view = window->view();
    windows_.add(std::move(window));
  }
  return {};
}

void DesktopApp::close_windows() {
  for (const auto& window : windows_.snapshot()) window->close_toolkit_window();
}

DesktopWindow* DesktopApp::find(std::string_view label) const {
  return windows_.find(label);
}

std::shared_ptr<Window> DesktopApp::window(std::string_view label) {
  return windows_.shared<Window>(label, shared_from_this());
}

std::expected<void, Error> DesktopApp::emit_all(std::string_view event,
                                                const json::Ordered& payload) {
  post_to_main([this, event = std::string(event), payload = json::dump_compact(payload)] {
    deliver("", event, payload);
  });
  return {};
}

void DesktopApp::exit(int code) {
  // Background tasks are not waited for; nothing is unwound under them.
  std::fflush(nullptr);
  std::_Exit(code);
}

void DesktopApp::deliver(const std::string& label, const std::string& event,
                         const std::string& payload_json) {
  for (const auto& listener : listeners_.targets(label, event)) {
    DesktopWindow* target = find(listener.label);
    if (target == nullptr) continue;
    const std::string script =
        event_sink_script(listener.handler, event_message(event, listener.id, payload_json));
    webkit_web_view_evaluate_javascript(target->view(), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void DesktopApp::drop_listeners(const std::string& label) {
  listeners_.drop(label);
}

void DesktopApp::handle_page_call(DesktopWindow& window, JSCValue* message,
                                  WebKitScriptMessageReply* reply) {
  auto responder = std::make_shared<ReplyResponder>(reply);
  std::expected<PageCall, Error> parsed =
      std::unexpected(Error("invalid call: expected {command, args}"));
  if (jsc_value_is_string(message)) {
    char* text = jsc_value_to_string(message);
    parsed = parse_page_call(text);
    g_free(text);
  }
  if (!parsed) {
    responder->reject(parsed.error());
    return;
  }
  std::string command = std::move(parsed->command);
  json::Value args = std::move(parsed->args);
  // Only our own pages may call anything; a document of any other origin is refused outright.
  const char* uri = webkit_web_view_get_uri(window.view());
  if (uri == nullptr || !is_page_origin(uri)) {
    responder->reject(not_allowed_text(command));
    return;
  }
  Call call{std::move(command), std::move(args), window.label(), shared_from_this(), responder};
  dispatch_call(std::move(call), builder_.invoke, [this](Call c) {
    DesktopWindow* caller = find(c.window_label);
    return serve_framework_command(std::move(c), context_.grant, listeners_,
                                   caller ? &caller->controls() : nullptr);
  });
}

}  // namespace tovra::framework::gtk
