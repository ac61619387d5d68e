// Pages calling the host through the real webview bridge, in both windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "desktop/desktop_harness.hpp"
#include "framework/gtk/desktop_app.hpp"

namespace tovra::desktop_test {
namespace {

using ::testing::HasSubstr;

// Each test gets a host of its own: members are built in declaration order, so the environment
// variables are set before the desktop starts and reads them, and the desktop is gone before they
// are torn down. Swapping the two members would start the host in the user's own session.
class Bridge : public ::testing::Test {
 protected:
  DesktopEnvironment environment;
  Desktop desktop;
};

constexpr const char* kLabels[] = {"main", "agent-popup"};

TEST_F(Bridge, AnswersAllowedCallsFromBothWindows) {
  for (const char* label : kLabels) {
    SCOPED_TRACE(label);
    // Answered at once on the loop, answered by a task on a worker thread, and a framework command.
    EXPECT_EQ(desktop.call(label, "is_autostart"), R"({"ok":false})");
    const auto settings = desktop.call(label, "get_notification_settings");
    EXPECT_THAT(settings, HasSubstr(R"({"ok":{"daily_summary":)")) << settings;
    EXPECT_EQ(desktop.call(label, "plugin:window|is_maximized"), R"({"ok":false})");
  }
}

TEST_F(Bridge, RefusesFrameworkCommandsOutsideTheGrant) {
  // The last name belongs to no plugin at all, and gets the same refusal as real commands outside
  // the grant.
  const char* refused[] = {"plugin:window|set_title", "plugin:window|set_always_on_top",
                           "plugin:log|log",          "plugin:shell|execute",
                           "plugin:shell|spawn",      "plugin:nothing|at_all"};
  for (const char* label : kLabels) {
    // A std::string rather than a const char*, because the expected text below is joined with +,
    // which two plain character pointers do not have.
    for (const std::string command : refused) {
      SCOPED_TRACE(std::string(label) + " " + command);
      EXPECT_EQ(desktop.call(label, command, R"({"program":"sh","args":["-c","true"]})"),
                R"({"error":"Command )" + command + R"( not allowed by ACL"})");
    }
  }
}

// The first case sends a value under g_per_kwh, which does not count as gPerKwh: keys must match
// exactly. The other two show that a framework command is named in the text without its plugin
// prefix, set_size rather than plugin:window|set_size.
TEST_F(Bridge, RejectsAMissingArgumentNamingCommandAndKey) {
  struct Case {
    const char* command;
    const char* args;
    const char* text;
  } cases[] = {
      {"set_user_grid_intensity", R"({"g_per_kwh":400})",
       "invalid args `gPerKwh` for command `set_user_grid_intensity`: command "
       "set_user_grid_intensity missing required key gPerKwh"},
      {"plugin:window|set_size", R"({"width":500})",
       "invalid args `height` for command `set_size`: command set_size missing required key "
       "height"},
      {"plugin:event|listen", R"({"event":"scan-progress"})",
       "invalid args `handler` for command `listen`: command listen missing required key "
       "handler"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(desktop.call("main", c.command, c.args), nlohmann::json({{"error", c.text}}).dump());
  }
}

TEST_F(Bridge, ServesPagesFromTheProgramWithTheirContentTypes) {
  WebKitWebView* main = desktop.view("main");
  // The module script ran, which it does only when answered with a script type. Module scripts
  // may still be on their way when the document reports loaded, so give it time.
  pump_until([&] { return script_text(main, "return String(window.moduleLoaded);") == "true"; });
  // The result of the wait above is not used; on a time-out this is the line that fails, showing
  // what the page last held.
  EXPECT_EQ(script_text(main, "return String(window.moduleLoaded);"), "true");
  EXPECT_EQ(script_text(main, "return document.body.dataset.page;"), "main");
  EXPECT_EQ(script_text(desktop.view("agent-popup"), "return document.body.dataset.page;"),
            "popup");
  // The path has no extension and still yields the popup's own document: the body is searched for
  // its data-page mark, since the main document would have the same content type.
  EXPECT_EQ(script_text(main,
                        "const r = await fetch('/popup');"
                        "return r.headers.get('content-type') + ' ' + (await r.text()).includes("
                        "'data-page=\"popup\"');"),
            "text/html true");
  // Counted as an ArrayBuffer, so the 70 is the number of raw bytes that arrived; reading the
  // image as text could change the length.
  EXPECT_EQ(script_text(main,
                        "const r = await fetch('/leaf.png');"
                        "return r.headers.get('content-type') + ' ' + (await r.arrayBuffer())"
                        ".byteLength;"),
            "image/png 70");
  // A file that is not there is not found, rather than answered with the main document.
  EXPECT_EQ(script_text(main,
                        "const r = await fetch('/assets/stale-1234.js');"
                        "return r.status + ' ' + (await r.text());"),
            "404 asset not found: assets/stale-1234.js");
}

// A plain name that no handler knows gets "not found", unlike an ungranted plugin command, which
// gets the ACL text.
TEST_F(Bridge, AnUnknownCommandIsRejectedByName) {
  EXPECT_EQ(desktop.call("main", "no_such_command"),
            R"({"error":"command no_such_command not found"})");
}

// Subscribes the page of `label` to `event`, recording what arrives in window.received.
void listen(Desktop& desktop, const std::string& label, const std::string& event) {
  // The sink is in place before the subscription is made, so an event sent right after the answer
  // cannot be missed. Handler 7 is an arbitrary number that must come back as the first item of
  // each recorded pair. The event name is pasted between single quotes without escaping, so it
  // must hold no quote or backslash.
  auto answer = run_script(desktop.view(label),
                           "window.received = [];"
                           "window.__TOVRA_EVENT_SINK__ = (h, m) => window.received.push([h, m]);"
                           "return String(await window.__TOVRA_HOST__.invoke('plugin:event|listen',"
                           "{ event: '" +
                               event + "', handler: 7 }));");
  ASSERT_TRUE(answer) << answer.error();
}

// Gives "[]" while nothing has arrived. The array is created by listen(), which must have run in
// that page first.
std::string received(Desktop& desktop, const std::string& label) {
  return script_text(desktop.view(label), "return JSON.stringify(window.received);");
}

// Both pages subscribe to the same event, so only the choice of window can keep it from the popup.
// The later emit_all shows that the popup's subscription worked all along, and that its empty list
// was not just a dead listener.
TEST_F(Bridge, AnEventForOneWindowReachesOnlyThatWindow) {
  listen(desktop, "main", "tovra:focusAgent");
  listen(desktop, "agent-popup", "tovra:focusAgent");
  auto app = desktop.app();
  // Sent from another thread, as the host's tasks do.
  std::thread([app] {
    (void)app->window("main")->emit("tovra:focusAgent", {{"tab", "agent"}});
    (void)app->window("main")->emit("other-event", 1);
  }).join();
  ASSERT_TRUE(pump_until([&] { return received(desktop, "main") != "[]"; }));
  // That something does not arrive cannot be waited for, so a stray delivery gets a fixed 300 ms
  // to show up before the lists are compared.
  pump_for(300ms);
  // One entry only: other-event was sent to this window too, but the page never subscribed to it.
  // The id is 1 here and 2 in the popup, in the order of the two listen() calls.
  EXPECT_EQ(received(desktop, "main"),
            R"([[7,{"event":"tovra:focusAgent","id":1,"payload":{"tab":"agent"}}]])");
  EXPECT_EQ(received(desktop, "agent-popup"), "[]");

  ASSERT_TRUE(app->emit_all("tovra:focusAgent", nullptr));
  ASSERT_TRUE(pump_until([&] { return received(desktop, "agent-popup") != "[]"; }));
  EXPECT_EQ(received(desktop, "agent-popup"),
            R"([[7,{"event":"tovra:focusAgent","id":2,"payload":null}]])");
}

// eventId 1 is the subscription just made, the first one in this test's fresh desktop. The emit
// afterwards must still succeed: an event without a listener is no error.
TEST_F(Bridge, AnEndedSubscriptionGetsNoMoreEvents) {
  listen(desktop, "main", "scan-progress");
  EXPECT_EQ(
      desktop.call("main", "plugin:event|unlisten", R"({"event":"scan-progress","eventId":1})"),
      R"({"ok":null})");
  ASSERT_TRUE(desktop.app()->window("main")->emit("scan-progress", 50));
  pump_for(500ms);
  EXPECT_EQ(received(desktop, "main"), "[]");
}

TEST_F(Bridge, LocalStorageIsSharedBetweenTheWindows) {
  ASSERT_TRUE(run_script(desktop.view("main"),
                         "localStorage.setItem('tovra:onboarding_completed', 'true'); return '';"));
  // The other window sees the write through the storage process, which may take a moment under
  // load.
  const char* read = "return String(localStorage.getItem('tovra:onboarding_completed'));";
  // Each turn of this wait runs a script, which pumps the loop itself. A time-out is not checked
  // here, as the comparison below then fails with the value found.
  pump_until([&] { return script_text(desktop.view("agent-popup"), read) == "true"; }, 5s);
  EXPECT_EQ(script_text(desktop.view("agent-popup"),
                        "return String(localStorage.getItem('tovra:onboarding_completed'));"),
            "true");
}

TEST_F(Bridge, DeeplyNestedArgumentsAreAnErrorAndTheHostCarriesOn) {
  // Sent as raw text, as a hostile page could, past the page-side JSON encoder.
  const std::string body = R"(
    const deep = "[".repeat(400000) + "]".repeat(400000);
    const message = '{"command":"save_agent_state","args":{"state":' + deep + '}}';
    try { return "answered " + await window.webkit.messageHandlers.tovra.postMessage(message); }
    catch (e) { return "failed " + e; })";
  // The rejection is seen in its raw form, a JSON array of false and the text, because the script
  // posts to the message handler directly instead of going through invoke.
  EXPECT_EQ(script_text(desktop.view("main"), body),
            R"(failed Error: [false,"invalid call: JSON nested more than 128 levels deep"])");
  // Just inside the limit the call reaches its command, whose reader refuses the value.
  const std::string inside = std::string(126, '[') + std::string(126, ']');
  // The 126 arrays sit inside two objects, the message and its args, which makes 126 + 2 = 128
  // levels, exactly the number allowed. One more bracket pair would give the nesting error above
  // instead of the command's own.
  EXPECT_THAT(desktop.call("main", "save_agent_state", R"({"state":)" + inside + "}"),
              HasSubstr("invalid args `state` for command `save_agent_state`: "));
  EXPECT_EQ(desktop.call("main", "is_autostart"), R"({"ok":false})");
}

TEST_F(Bridge, APageOfAnotherOriginIsRefused) {
  WebKitWebView* popup = desktop.view("agent-popup");
  // The windows refuse to leave our pages; were that ever bypassed, the bridge still refuses.
  auto window = desktop.app()->window("agent-popup");
  // Blocks the handler that was connected to decide-policy with this DesktopWindow as its data;
  // the mask names only id and data, so the other arguments are ignored. The count must be 1: with
  // 0 the window could still refuse the load below, and the bridge would never be put to the test.
  ASSERT_EQ(g_signal_handlers_block_matched(
                popup, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, nullptr, nullptr,
                dynamic_cast<framework::gtk::DesktopWindow*>(window.get())),
            1u);
  webkit_web_view_load_html(popup, "<html><body>elsewhere</body></html>", "http://127.0.0.1/");
  // Loading is asynchronous, and just after the call the view may still report the old page as
  // loaded, so the address is checked along with the loading state.
  ASSERT_TRUE(pump_until([&] {
    const char* uri = webkit_web_view_get_uri(popup);
    return !webkit_web_view_is_loading(popup) && uri && std::string(uri) == "http://127.0.0.1/";
  }));
  // This command is answered in both windows while they show our pages, so the refusal comes from
  // the origin. The exact text matters: were the host object absent from this page, the script
  // would catch a TypeError, which JSON.stringify writes as {}.
  EXPECT_EQ(desktop.call("agent-popup", "is_autostart"),
            R"({"error":"Command is_autostart not allowed by ACL"})");
  EXPECT_EQ(desktop.call("agent-popup", "plugin:window|hide"),
            R"({"error":"Command plugin:window|hide not allowed by ACL"})");
  // The other window, still on our pages, is served as before.
  EXPECT_EQ(desktop.call("main", "is_autostart"), R"({"ok":false})");
}

TEST_F(Bridge, CloseHidesTheWindowAndKeepsItsPage) {
  ASSERT_TRUE(desktop.app()->window("main")->show());
  ASSERT_TRUE(pump_until([&] { return desktop.visible("main"); }));
  // A plain script variable lives only as long as the page's script context, so finding it again
  // at the end proves that the page was neither reloaded nor rebuilt.
  ASSERT_TRUE(run_script(desktop.view("main"), "window.kept = 'state'; return '';"));

  EXPECT_EQ(desktop.call("main", "plugin:window|close"), R"({"ok":null})");
  // Checked without pumping: the window must already be hidden when the page has its answer.
  EXPECT_FALSE(desktop.visible("main"));
  ASSERT_NE(desktop.app()->window("main"), nullptr);

  ASSERT_TRUE(desktop.app()->window("main")->show());
  EXPECT_TRUE(desktop.visible("main"));
  EXPECT_EQ(script_text(desktop.view("main"), "return String(window.kept);"), "state");
}

// Feeds GTK the delete event that a window manager's close button leads to. Left unhandled, GTK
// would destroy the window, so the test checks that it is hidden and can still be looked up.
TEST_F(Bridge, AWindowManagerCloseHidesTheWindowToo) {
  ASSERT_TRUE(desktop.app()->window("agent-popup")->show());
  GtkWidget* popup = desktop.gtk().toplevel("agent-popup");
  // The event needs the popup's GdkWindow, which exists only once the widget is realized; waiting
  // until it is mapped ensures that.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(popup); }));
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // gdk_event_free drops a reference on the event's window, so the event must be given one of its
  // own; without it the popup's window would lose a reference it still needs.
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(popup)));
  gtk_main_do_event(event);
  gdk_event_free(event);
  EXPECT_FALSE(desktop.visible("agent-popup"));
  EXPECT_NE(desktop.app()->window("agent-popup"), nullptr);
}

TEST_F(Bridge, WindowCommandsActOnTheCallersWindow) {
  ASSERT_TRUE(desktop.app()->window("main")->show());
  EXPECT_EQ(desktop.call("main", "plugin:window|set_size", R"({"width":1050,"height":700})"),
            R"({"ok":null})");
  GtkWindow* main = GTK_WINDOW(desktop.gtk().toplevel("main"));
  int width = 0, height = 0;
  // The command's answer means only that the size was asked for. The window system applies it
  // later, so the size is polled, and the last one read is printed on failure.
  ASSERT_TRUE(pump_until([&] {
    gtk_window_get_size(main, &width, &height);
    return width == 1050 && height == 700;
  })) << width
      << " x " << height;
  int popup_width = 0, popup_height = 0;
  gtk_window_get_size(GTK_WINDOW(desktop.gtk().toplevel("agent-popup")), &popup_width,
                      &popup_height);
  // The popup still has the size it started with, so the command did not reach the window that did
  // not call.
  EXPECT_EQ(popup_width, 280);
  EXPECT_EQ(popup_height, 260);
  EXPECT_EQ(desktop.call("main", "plugin:window|center"), R"({"ok":null})");
  EXPECT_EQ(desktop.call("main", "plugin:window|minimize"), R"({"ok":null})");
}

// The page sizes the window and centres it at once; the window system gives the new size only
// later, so centring must place the size being set, not the one the toolkit still reports.
TEST_F(Bridge, CentringPlacesTheSizeBeingSet) {
  auto window = desktop.app()->window("main");
  ASSERT_TRUE(window->show());
  auto* main = dynamic_cast<framework::gtk::DesktopWindow*>(window.get());
  ASSERT_NE(main, nullptr);
  GtkWindow* gtk_main = GTK_WINDOW(desktop.gtk().toplevel("main"));
  const auto size_is = [&](int w, int h) {
    int width = 0, height = 0;
    gtk_window_get_size(gtk_main, &width, &height);
    return width == w && height == h;
  };
  // Starts from a size unlike the next one, so that centring by the old size lands elsewhere. On a
  // 1920 by 1080 work area at 0,0 the right corner for 1050 by 700 is (435, 190); reckoned from
  // 400 by 600 it would be (760, 240).
  main->controls().set_size(400, 600);
  ASSERT_TRUE(pump_until([&] { return size_is(400, 600); }));

  // In one turn of the loop, as fast as any window system could answer.
  main->controls().set_size(1050, 700);
  // Smaller than the size just set, so it changes nothing yet; it is the floor that the last part
  // of the test runs into.
  main->controls().set_min_size(800, 550);
  main->controls().center();
  ASSERT_TRUE(pump_until([&] { return size_is(1050, 700); }));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_main));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // GDK gives no primary monitor where none is marked as such, so the first one stands in.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  ASSERT_NE(monitor, nullptr);
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // The work area leaves out panels and docks and may start away from 0,0, hence the added area.x
  // and area.y.
  const int want_x = area.x + (area.width - 1050) / 2, want_y = area.y + (area.height - 700) / 2;
  int x = 0, y = 0;
  EXPECT_TRUE(pump_until(
      [&] {
        gtk_window_get_position(gtk_main, &x, &y);
        return x == want_x && y == want_y;
      },
      5s))
      << x << ", " << y << " instead of " << want_x << ", " << want_y;

  // A size below the minimum comes out at the minimum, and is centred as such.
  main->controls().set_size(300, 300);
  main->controls().center();
  // The request for 300 by 300 becomes 800 by 550. On a 1920 by 1080 work area that puts the
  // corner at (560, 265), where centring the size as asked would give (810, 390).
  ASSERT_TRUE(pump_until([&] { return size_is(800, 550); }));
  EXPECT_TRUE(pump_until(
      [&] {
        gtk_window_get_position(gtk_main, &x, &y);
        return x == area.x + (area.width - 800) / 2 && y == area.y + (area.height - 550) / 2;
      },
      5s))
      << x << ", " << y;
}

// The last address has an allowed scheme but no // after it, so a look at the scheme alone would
// let it through.
TEST_F(Bridge, ShellOpenRefusesWhatIsNotAWebMailOrPhoneAddress) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm",
                          "smb://host/share", "https:relative"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(desktop.call("main", "plugin:shell|open", nlohmann::json({{"path", url}}).dump()),
              nlohmann::json({{"error", std::string("url not allowed: ") + url}}).dump());
  }
}

}  // namespace
}  // namespace tovra::desktop_test
