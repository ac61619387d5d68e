/*
 * Runs the real GTK host with its web pages inside a test, and starts the test program again as a
 * child where a test needs a second process. Nothing in the host or its pages moves on unless the
 * GLib main context is turned, so waits on them go through pump_until on the calling thread. A
 * call to the host becomes a script: Desktop::call wraps it, script_text and run_script start a
 * PageScript, and a callback leaves the result in state they share. A DesktopEnvironment must
 * exist before a Desktop is made. Child roles register themselves by name, and their output is
 * gathered in a string that the caller keeps.
 */
#include "desktop/desktop_harness.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/test_pages.hpp"
#include "platform/this_process.hpp"
#include "shell/app_context.hpp"
#include "shell/command_router.hpp"
#include "shell/window_events.hpp"

namespace tovra::desktop_test {

// The condition is tested before the clock, so one that already holds succeeds even with a limit
// of zero. It may pump the loop itself, for instance by running a script, and the limit can then
// be overrun by as long as that inner wait takes.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Turns the loop without blocking and sleeps only when nothing was ready, so a backlog drains
    // at full speed and an idle loop does not spin.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
  }
  return true;
}

void pump_for(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  // The extra second keeps the limit from ending the wait before the condition does.
  pump_until([&] { return std::chrono::steady_clock::now() >= end; }, duration + 1s);
}

namespace {

// Takes over the heap-allocated shared_ptr that the PageScript constructor passed as data, and
// frees it on return. That reference keeps the state alive even if the PageScript was destroyed
// before the script ended.
void on_script_done(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<std::shared_ptr<PageScript::State>> owner(
      static_cast<std::shared_ptr<PageScript::State>*>(data));
  PageScript::State* run = owner->get();
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (value == nullptr) {
    run->result = std::unexpected(std::string(error ? error->message : "script failed"));
    if (error) g_error_free(error);
  } else {
    char* text = jsc_value_to_string(value);
    run->result = std::string(text ? text : "");
    g_free(text);
    g_object_unref(value);
  }
  // Set after the result on both paths, as this flag is what waiting code polls before it reads
  // the result.
  run->done = true;
}

struct Snapshot {
  bool done = false;
  cairo_surface_t* surface = nullptr;
  std::string error;
};

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  auto* shot = static_cast<Snapshot*>(data);
  GError* error = nullptr;
  shot->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) {
    shot->error = error->message;
    g_error_free(error);
  }
  shot->done = true;
}

}  // namespace

// On success the caller owns the surface and must release it with cairo_surface_destroy; when the
// PNG cannot be written it is released here.
std::expected<cairo_surface_t*, std::string> snapshot(WebKitWebView* view,
                                                      const std::string& png_path) {
  Snapshot shot;
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, on_snapshot, &shot);
  if (!pump_until([&] { return shot.done; })) return std::unexpected("no snapshot came");
  if (shot.surface == nullptr) return std::unexpected(shot.error);
  if (cairo_surface_write_to_png(shot.surface, png_path.c_str()) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(shot.surface);
    return std::unexpected("could not write " + png_path);
  }
  // Cairo wants pending drawing flushed before the pixels are read directly, as pixel_rgb does.
  cairo_surface_flush(shot.surface);
  return shot.surface;
}

// Expects an image surface with 32-bit pixels, and x and y inside it; neither is checked. Rows are
// a stride apart, which can exceed width times 4. Red sits in bits 16 to 23 of the native-order
// word, so 0xFF336699 gives 51, 102, 153.
std::array<int, 3> pixel_rgb(cairo_surface_t* surface, int x, int y) {
  std::uint32_t pixel = 0;
  std::memcpy(
      &pixel,
      cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4,
      4);
  return {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
          static_cast<int>(pixel & 0xFF)};
}

// Compares channel by channel with the bound included: with a tolerance of 5, a wanted 100 accepts
// 105 and refuses 106.
bool near_colour(std::array<int, 3> got, std::array<int, 3> want, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > tolerance) return false;
  return true;
}

PageScript::PageScript(WebKitWebView* view, const std::string& body)
    : state_(std::make_shared<State>()) {
  // The body is that of an async function, so it may use await and must return its value. The
  // length -1 means the text ends at its null byte. The new shared_ptr belongs to on_script_done
  // from here on.
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_script_done,
                                                 new std::shared_ptr<State>(state_));
}

std::expected<std::string, std::string> run_script(WebKitWebView* view, const std::string& body) {
  PageScript run(view, body);
  if (!pump_until([&] { return run.done(); }))
    return std::unexpected(std::string("the script did not finish"));
  return run.result();
}

// Folds a failure into the text, so a comparison in a test fails with the reason in view.
std::string script_text(WebKitWebView* view, const std::string& body) {
  auto answer = run_script(view, body);
  return answer ? *answer : "script error: " + answer.error();
}

// A script error gives a text other than "true" and so counts as not shown. The id lands inside a
// single-quoted script string and must not hold a single quote.
bool shows(WebKitWebView* view, const std::string& test_id) {
  return script_text(view, "return String(document.querySelector('[data-testid=" +
                               nlohmann::json(test_id).dump() + "]') !== null);") == "true";
}

// Calls the prototype's own setter because a page library such as React may put its own value
// property on the element, note the new value there and then ignore the input event as no change.
// The event bubbles to reach listeners on ancestors. The braces keep el local, so several of these
// can be joined in one script. Works for input elements only.
std::string fill_script(const std::string& id, const std::string& value) {
  return "{ const el = document.getElementById(" + nlohmann::json(id).dump() +
         "); Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, " +
         nlohmann::json(value).dump() +
         "); el.dispatchEvent(new Event('input', {bubbles: true})); }";
}

// Must run before GTK and WebKit start, since they read these variables early. The memory backend
// keeps settings out of the user's own store, and cache and runtime files go to the temporary
// folder.
DesktopEnvironment::DesktopEnvironment() : folders_(dir_.path()) {
  // No bus: the tray and notifications meet a desktop without their services, deterministically.
  env_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_.path() / "no-bus").string())
      .set("NO_AT_BRIDGE", "1")
      .set("GSETTINGS_BACKEND", "memory")
      .set("XDG_CACHE_HOME", (dir_.path() / "cache").string())
      .set("XDG_RUNTIME_DIR", dir_.path().string());
  std::filesystem::create_directories(dir_.path() / "cache");
}

// Only the page files are swapped; the rest of the context stays as the program generates it.
framework::AppContext test_context() {
  auto context = shell::generate_app_context();
  context.assets = test_pages();
  return context;
}

// Returns once both windows exist and their documents have loaded, and throws otherwise, so no
// test body runs against a half-started host. An empty invoke selects the program's own command
// handler.
Desktop::Desktop(framework::AppContext context, framework::InvokeHandler invoke) {
  framework::Builder builder;
  builder.plugins = {"shell", "notification", "dialog"};
  builder.window_event_handler = shell::on_window_event;
  builder.invoke = invoke ? std::move(invoke) : framework::InvokeHandler(shell::invoke_handler);
  auto desktop = framework::gtk::GtkDesktop::create(std::move(builder), std::move(context));
  if (!desktop) throw std::runtime_error(desktop.error());
  desktop_ = std::move(*desktop);
  if (auto started = desktop_->start(); !started) throw std::runtime_error(started.error());
  for (const char* label : {"main", "agent-popup"}) {
    WebKitWebView* v = view(label);
    if (v == nullptr) throw std::runtime_error(std::string("no window ") + label);
    if (!pump_until([&] { return !webkit_web_view_is_loading(v); }))
      throw std::runtime_error(std::string("the page of ") + label + " did not load");
  }
}

// An unknown label counts as not visible. This is GTK's show or hide flag, which can be set before
// the window is on the screen.
bool Desktop::visible(const std::string& label) {
  GtkWidget* w = desktop_->toplevel(label);
  return w != nullptr && gtk_widget_get_visible(w);
}

// Both outcomes come back as JSON text, such as {"ok":false} or {"error":"..."}. The command is
// quoted here, but args_json is pasted in as a script expression and must be valid JSON already.
std::string Desktop::call(const std::string& label, const std::string& command,
                          const std::string& args_json) {
  const std::string body = "try { return JSON.stringify({ ok: await window.__TOVRA_HOST__.invoke(" +
                           nlohmann::json(command).dump() + ", " + args_json +
                           ") }); } catch (e) { return JSON.stringify({ error: e }); }";
  return script_text(view(label), body);
}

namespace {

std::vector<std::pair<std::string, RoleBody>>& roles() {
  // A static inside the function is built on first use, so ChildRole objects at namespace scope in
  // other files can register before main in whatever order they are initialised.
  static std::vector<std::pair<std::string, RoleBody>> registered;
  return registered;
}

}  // namespace

ChildRole::ChildRole(const char* name, RoleBody body) {
  roles().emplace_back(name, body);
}

// With a name registered twice the first body wins; an unknown name gives nullptr.
RoleBody child_role(std::string_view name) {
  for (const auto& [role, body] : roles())
    if (role == name) return body;
  return nullptr;
}

platform::RunningChild start_child_role(const std::string& name,
                                        std::span<const std::string> args) {
  testing::ScopedEnv env;
  // Has to be set before the child starts, which learns its role from the inherited variable.
  env.set("TOVRA_DESKTOP_TEST_ROLE", name);
  auto child = platform::RunningChild::start(*platform::executable_path(), args, "");
  if (!child) throw std::runtime_error("cannot start role " + name + ": " + child.error().text);
  return std::move(*child);
}

// Appends to out and searches all of it, so text left by an earlier read counts at once. When the
// output ends, one last search covers what the final read added.
bool read_until(platform::RunningChild& child, std::string& out, std::string_view text,
                std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (out.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (child.read_some(out, 100ms) == platform::RunningChild::Output::End)
      return out.find(text) != std::string::npos;
  }
  return true;
}

// Reads to the end of the output before waiting, as a child blocked on a full pipe would never
// exit. Past the limit it ends the child's process tree and then waits for it. An empty result
// means a time-out, a failed wait or no exit code.
std::optional<int> finish(platform::RunningChild& child, std::string& out,
                          std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (child.read_some(out, 100ms) != platform::RunningChild::Output::End) {
    if (std::chrono::steady_clock::now() >= deadline) {
      child.end_tree();
      (void)child.wait();
      return std::nullopt;
    }
  }
  const auto code = child.wait();
  return code ? *code : std::nullopt;
}

// The view is borrowed from its window. Top-level windows whose child is not a web view are
// skipped, and g_list_free releases the list but not the widgets in it.
WebKitWebView* view_of_page(std::string_view page) {
  GList* toplevels = gtk_window_list_toplevels();
  WebKitWebView* found = nullptr;
  for (GList* l = toplevels; l != nullptr && found == nullptr; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) continue;
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child));
    if (uri != nullptr && std::string_view(uri).ends_with(page)) found = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(toplevels);
  return found;
}

// Meant to be polled: the first call that finds the page loaded starts a clock, and the view is
// handed out from 1500 ms after that, so a call at 1400 ms still gets nullptr. The clock is static
// and starts once per process; a later reload does not restart it.
WebKitWebView* settled_main_page() {
  static std::optional<std::chrono::steady_clock::time_point> loaded_at;
  WebKitWebView* view = view_of_page("/index.html");
  if (view == nullptr || webkit_web_view_is_loading(view)) return nullptr;
  if (!loaded_at) loaded_at = std::chrono::steady_clock::now();
  return std::chrono::steady_clock::now() - *loaded_at < 1500ms ? nullptr : view;
}

}  // namespace tovra::desktop_test
