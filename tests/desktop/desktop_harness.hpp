#pragma once
// Runs the real GTK desktop inside a test: temporary folders, no session bus (so no tray host or
// notification daemon), the host's router and window handler, and a way to run page script and
// wait for its answer while the event loop turns.
#include <cairo.h>
#include <webkit2/webkit2.h>

#include <array>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/dispatch.hpp"
#include "framework/gtk/gtk_desktop.hpp"
#include "platform/child_process.hpp"
#include "support/temp_env.hpp"

namespace tovra::desktop_test {

using namespace std::chrono_literals;

// Turns the event loop until `done` holds or `limit` passes; answers `done()`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s);
// Turns the event loop for `duration`.
void pump_for(std::chrono::milliseconds duration);

// A page script (an async function body) started in the page of `view` and not waited for; the
// event loop must turn for it to finish.
class PageScript {
 public:
  PageScript(WebKitWebView* view, const std::string& body);
  PageScript(const PageScript&) = delete;
  PageScript& operator=(const PageScript&) = delete;
  bool done() const { return state_->done; }
  // What the script returned, as text, or its error.
  const std::expected<std::string, std::string>& result() const { return state_->result; }

  struct State {
    bool done = false;
    std::expected<std::string, std::string> result = std::unexpected(std::string("no answer"));
  };

 private:
  // Shared with the pending call, which may finish after this object is gone.
  std::shared_ptr<State> state_;
};

// Runs `body` (an async function body) in the page of `view`; answers what it returned, as text,
// or the script's error.
std::expected<std::string, std::string> run_script(WebKitWebView* view, const std::string& body);
// As run_script, with an error given as "script error: <text>".
std::string script_text(WebKitWebView* view, const std::string& body);

// Whether the page of `view` has an element with this data-testid.
bool shows(WebKitWebView* view, const std::string& test_id);
// Script that sets the input of id `id` the way typing does, so the page's own state follows.
std::string fill_script(const std::string& id, const std::string& value);

// A picture of what `view` shows, written to `png_path` as well; the caller destroys it.
std::expected<cairo_surface_t*, std::string> snapshot(WebKitWebView* view,
                                                      const std::string& png_path);
// The red, green and blue of one pixel of a snapshot.
std::array<int, 3> pixel_rgb(cairo_surface_t* surface, int x, int y);
// Whether two colours differ by at most `tolerance` in each channel.
bool near_colour(std::array<int, 3> got, std::array<int, 3> want, int tolerance = 24);

// The environment every desktop test runs in: temporary XDG folders and HOME, and a session bus
// address that leads nowhere.
class DesktopEnvironment {
 public:
  DesktopEnvironment();
  const std::filesystem::path& root() const { return dir_.path(); }
  testing::ScopedEnv& env() { return env_; }

 private:
  testing::TempDir dir_;
  testing::IsolatedFolders folders_;
  testing::ScopedEnv env_;
};

// The application context of the host, with the tests' pages in place of the real ones.
framework::AppContext test_context();

class Desktop {
 public:
  // Builds and starts the desktop from `context` with the host's router (or `invoke`) and window
  // handler, and waits until every window's page has loaded.
  explicit Desktop(framework::AppContext context = test_context(),
                   framework::InvokeHandler invoke = nullptr);

  framework::gtk::GtkDesktop& gtk() { return *desktop_; }
  std::shared_ptr<framework::App> app() { return desktop_->handle(); }
  WebKitWebView* view(const std::string& label) { return desktop_->webview(label); }
  bool visible(const std::string& label);

  // Calls `command` with `args_json` through the page bridge of window `label`; answers
  // {"ok": value} or {"error": text} as JSON text.
  std::string call(const std::string& label, const std::string& command,
                   const std::string& args_json = "{}");

 private:
  std::unique_ptr<framework::gtk::GtkDesktop> desktop_;
};

// Some tests need a process of their own: one that ends by quitting, a second program beside the
// first, or GLib meeting the test's folders before anything else. This test program, started with
// TOVRA_DESKTOP_TEST_ROLE=<name>, runs the role registered under that name instead of the tests
// and exits with its code.
using RoleBody = int (*)(int argc, char** argv);
struct ChildRole {
  ChildRole(const char* name, RoleBody body);
};
// The body of role `name`, or nullptr.
RoleBody child_role(std::string_view name);
// This test program in role `name` with `args`, not waited for; it inherits the environment.
platform::RunningChild start_child_role(const std::string& name,
                                        std::span<const std::string> args = {});
// Reads `child`'s output into `out` until it holds `text`, the output ends or `limit` passes.
bool read_until(platform::RunningChild& child, std::string& out, std::string_view text,
                std::chrono::milliseconds limit);
// Reads `child`'s output until it ends and answers the exit code; ends the child and answers none
// when that takes longer than `limit`.
std::optional<int> finish(platform::RunningChild& child, std::string& out,
                          std::chrono::milliseconds limit);

// The webview of the window whose page address ends with `page` ("/index.html"), or nullptr.
WebKitWebView* view_of_page(std::string_view page);
// For a timer in a role that runs the host: the main page's webview once the page has loaded and
// been up for 1.5 s (so a window that shows itself late is seen), else nullptr.
WebKitWebView* settled_main_page();

}  // namespace tovra::desktop_test
