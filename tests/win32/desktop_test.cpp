// The Win32 desktop backend on a real (virtual) display: windows, the tray icon, balloons and the
// single-instance claim.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "framework/win32/desktop_app.hpp"
#include "framework/win32/main_thread.hpp"
#include "framework/win32/page_host.hpp"
#include "framework/win32/single_instance.hpp"
#include "framework/win32/win32_desktop.hpp"
#include "shell/app_context.hpp"
#include "shell/embedded_icons.hpp"
#include "win32/win32_driver.hpp"

namespace {

using namespace std::chrono_literals;
namespace fw = tovra::framework;
namespace drv = tovra::testing::win32;
using fw::win32::Win32Desktop;

// Taken from the running program's path and not from the working directory, so a picture saved by
// a test lands beside the program wherever it was started from.
std::filesystem::path build_folder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

// The program's own window definitions, under an identifier of this test process.
fw::AppContext test_context() {
  // The window definitions are the program's real ones, so the sizes and styles expected in the
  // tests below have to follow any change to them. The process number keeps the identifier apart
  // from the program's own and from another test run.
  fw::AppContext context = tovra::shell::generate_app_context();
  context.identifier = "com.tovra.win32-test." + std::to_string(GetCurrentProcessId());
  return context;
}

// Gives null only when creation fails; a failed start is recorded as a test failure but the
// desktop is still returned. The checks are EXPECT because ASSERT can only be used in a function
// that returns nothing, so callers assert the pointer themselves.
std::unique_ptr<Win32Desktop> start_desktop(fw::Builder builder = {}) {
  auto desktop = Win32Desktop::create(std::move(builder), test_context());
  EXPECT_TRUE(desktop.has_value()) << (desktop ? "" : desktop.error());
  if (!desktop) return nullptr;
  auto started = (*desktop)->start();
  EXPECT_TRUE(started.has_value()) << (started ? "" : started.error());
  return std::move(*desktop);
}

// The window must exist, as the pointer is used unchecked. The reference does not keep the window
// alive, so the desktop has to stay up and the window open while it is used.
fw::WindowControls& controls_of(fw::App& app, std::string_view label) {
  auto window = app.window(label);
  return dynamic_cast<fw::win32::PageWindow&>(*window).controls();
}

SIZE client_size(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Windows counts 96 dots per inch as scale 1. At 144 the scale is 1.5, and a configured width of
// 400 is expected as 600 pixels.
double window_scale(HWND hwnd) {
  return GetDpiForWindow(hwnd) / 96.0;
}

LONG_PTR ex_style(HWND hwnd) {
  return GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
}

// Runs `work` on another thread while this one serves the event loop, as the runtime's threads
// call the App; answers when the work is done.
void from_another_thread(const std::function<void()>& work) {
  // Atomic because the worker sets it while this thread keeps reading it.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  // Simply joining would hang if the work waits for something to run on this thread, so messages
  // are served until the flag is set or 20 seconds have passed.
  const bool finished = drv::pump_until([&] { return done.load(); }, 20s);
  // Joined before the assertion, because leaving the function with a thread still joinable would
  // end the program. The join also makes what the worker wrote visible to the checks that follow.
  worker.join();
  ASSERT_TRUE(finished);
}

TEST(Win32Windows, StartHiddenWithTheirConfiguredShape) {
  auto desktop = start_desktop();
  ASSERT_TRUE(desktop);
  // The expected values repeat the configured definitions in unscaled units. A window without a
  // position is only checked for its size and styles here; where it starts has a test of its own.
  struct Case {
    const char* label;
    int width, height;
    bool topmost, taskbar, resizable;
    std::optional<POINT> position;
  };
  const Case cases[] = {
      {"main", 400, 600, false, true, true, std::nullopt},
      {"agent-popup", 280, 260, true, false, false, POINT{0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HWND hwnd = desktop->hwnd(c.label);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    const double scale = window_scale(hwnd);
    const SIZE size = client_size(hwnd);
    EXPECT_EQ(size.cx, std::lround(c.width * scale));
    EXPECT_EQ(size.cy, std::lround(c.height * scale));
    const auto style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    // WS_CAPTION is made of two style bits, so zero means that neither the border nor the dialog
    // frame bit is set.
    EXPECT_EQ(style & WS_CAPTION, 0) << "no system title bar";
    EXPECT_EQ((style & WS_THICKFRAME) != 0, c.resizable);
    EXPECT_EQ((ex_style(hwnd) & WS_EX_TOPMOST) != 0, c.topmost);
    // Compared with zero the other way round from the lines above: a tool window is kept out of
    // the taskbar, so the bit must be absent where a taskbar button is expected.
    EXPECT_EQ((ex_style(hwnd) & WS_EX_TOOLWINDOW) == 0, c.taskbar);
    if (c.position) {
      RECT r{};
      GetWindowRect(hwnd, &r);
      EXPECT_EQ(r.left, c.position->x);
      EXPECT_EQ(r.top, c.position->y);
    }
    wchar_t title[64] = {};
    GetWindowTextW(hwnd, title, 64);
    EXPECT_FALSE(std::wstring(title).empty());
    // No webview here: the window says why in place of its page.
    EXPECT_FALSE(desktop->message(c.label).empty());
  }
}

TEST(Win32Windows, PageSizeKeepsToTheMinimumUntilItIsLowered) {
  auto desktop = start_desktop();
  ASSERT_TRUE(desktop);
  auto app = desktop->handle();
  HWND main = desktop->hwnd("main");
  const double scale = window_scale(main);
  auto& controls = controls_of(*app, "main");
  controls.set_size(300, 320);  // below the configured 400 x 600 minimum
  EXPECT_EQ(client_size(main).cx, std::lround(400 * scale));
  EXPECT_EQ(client_size(main).cy, std::lround(600 * scale));
  // No size is set again here. The 300 x 320 asked for earlier was held at 400 x 600, and lowering
  // the minimum lets it take effect, so the request itself must be remembered and not just the
  // size it led to.
  controls.set_min_size(200, 200);
  EXPECT_EQ(client_size(main).cx, std::lround(300 * scale));
  EXPECT_EQ(client_size(main).cy, std::lround(320 * scale));
  // Width and height are held separately: 300 grows to 800 and 320 to 550. The height ends below
  // the first minimum of 600, which shows that the old limit is gone.
  controls.set_min_size(800, 550);
  EXPECT_EQ(client_size(main).cx, std::lround(800 * scale));
  EXPECT_EQ(client_size(main).cy, std::lround(550 * scale));
}

TEST(Win32Windows, HostOperationsFromAnotherThreadShowMoveAndHide) {
  auto desktop = start_desktop();
  ASSERT_TRUE(desktop);
  auto app = desktop->handle();
  HWND main = desktop->hwnd("main");
  // Filled in by the worker and checked on this thread afterwards. An ASSERT that fails inside the
  // lambda leaves just the lambda, and these then keep their defaults, false and no monitor, which
  // the checks below do not accept.
  std::expected<bool, fw::Error> shown_visible, hidden_visible;
  std::expected<std::optional<fw::Monitor>, fw::Error> current, primary;
  from_another_thread([&] {
    auto window = app->window("main");
    ASSERT_TRUE(window->show());
    shown_visible = window->is_visible();
    ASSERT_TRUE(window->set_position({37, 41}));
    current = window->current_monitor();
    primary = window->primary_monitor();
  });
  ASSERT_TRUE(shown_visible.has_value());
  EXPECT_TRUE(*shown_visible);
  EXPECT_TRUE(IsWindowVisible(main));
  RECT r{};
  GetWindowRect(main, &r);
  // The position was given in physical pixels, so it is compared without the scale, unlike the
  // position set through the window's controls in a later test.
  EXPECT_EQ(r.left, 37);
  EXPECT_EQ(r.top, 41);

  // Two layers to open: whether the call worked, and whether it found a monitor.
  ASSERT_TRUE(current.has_value() && current->has_value());
  ASSERT_TRUE(primary.has_value() && primary->has_value());
  const fw::Monitor& m = **current;
  EXPECT_EQ(m, **primary) << "one monitor on the test display";
  EXPECT_EQ(m.position, (fw::PhysicalPosition{0, 0}));
  EXPECT_EQ(m.size.width, static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
  EXPECT_EQ(m.size.height, static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
  EXPECT_GE(m.work_area.position.x, 0);
  EXPECT_LE(m.work_area.size.width, m.size.width);
  EXPECT_LE(m.work_area.size.height, m.size.height);
  EXPECT_DOUBLE_EQ(m.scale_factor, window_scale(main));
  EXPECT_TRUE(m.name.has_value() && !m.name->empty());

  // A second trip to the worker, so that this thread could look at the visible window in between.
  from_another_thread([&] {
    ASSERT_TRUE(app->window("main")->hide());
    hidden_visible = app->window("main")->is_visible();
  });
  ASSERT_TRUE(hidden_visible.has_value());
  EXPECT_FALSE(*hidden_visible);
  EXPECT_FALSE(IsWindowVisible(main));
}

TEST(Win32Windows, PinningKeepsOnTopWithoutShowingOrActivating) {
  auto desktop = start_desktop();
  ASSERT_TRUE(desktop);
  auto app = desktop->handle();
  HWND main = desktop->hwnd("main");
  // Without this check, a window that was on top from the start would make the pinning test pass
  // for nothing.
  ASSERT_EQ(ex_style(main) & WS_EX_TOPMOST, 0);
  // Hidden: pinned, and still hidden.
  ASSERT_TRUE(app->window("main")->pin_on_top());
  EXPECT_NE(ex_style(main) & WS_EX_TOPMOST, 0);
  EXPECT_FALSE(IsWindowVisible(main));

  // Shown while another window has the focus: pinned, and the other window keeps the focus.
  HWND popup = desktop->hwnd("agent-popup");
  ASSERT_TRUE(app->window("main")->show());
  ASSERT_TRUE(app->window("main")->set_focus());
  // The change of foreground is handled by the event loop, so it is given time to arrive before
  // the other window is shown.
  drv::pump_until([&] { return GetForegroundWindow() == main; }, 3s);
  // SW_SHOWNA shows the popup without activating it, which leaves the focus with the main window.
  ShowWindow(popup, SW_SHOWNA);
  // The popup is configured to be on top, so that is taken off first to give the pinning something
  // to do. The flags leave its place, size and activation alone.
  SetWindowPos(popup, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_EQ(ex_style(popup) & WS_EX_TOPMOST, 0);
  ASSERT_TRUE(app->window("agent-popup")->pin_on_top());
  // A wrongly requested activation might arrive late, so the loop runs a while before the focus is
  // checked.
  drv::pump_for(200ms);
  EXPECT_NE(ex_style(popup) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(GetForegroundWindow(), main);
}

TEST(Win32Windows, CloseRequestGoesThroughTheWindowEventHandler) {
  // Each round starts a desktop of its own, because the second one really loses its main window.
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "let go");
    int close_requests = 0;
    fw::Builder builder;
    builder.window_event_handler = [&](fw::Window& window, fw::WindowEvent& event) {
      // The handler receives other kinds of window events too, and these must not be counted.
      if (event.kind != fw::WindowEvent::Kind::CloseRequested) return;
      ++close_requests;
      // Returning without prevent_close() is what allows the window to be destroyed.
      if (!keep) return;
      (void)window.hide();
      event.prevent_close();
    };
    auto desktop = start_desktop(std::move(builder));
    ASSERT_TRUE(desktop);
    auto app = desktop->handle();
    HWND main = desktop->hwnd("main");
    auto window = app->window("main");
    ASSERT_TRUE(window->show());
    // SendMessageW returns after the window has dealt with the message, so the count can be
    // checked at once without serving the loop.
    SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(close_requests, 1);
    if (keep) {
      EXPECT_TRUE(IsWindow(main));
      EXPECT_FALSE(IsWindowVisible(main));
      // The same window object is still found under its label, so handles taken before the close
      // request keep working.
      EXPECT_EQ(app->window("main"), window);
      EXPECT_TRUE(window->show());
      continue;
    }
    // The native window is gone and its label is free, yet the handle held here can still be
    // called: it answers with an error instead of touching a destroyed window.
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(app->window("main"), nullptr);
    EXPECT_EQ(window->show().error(), "window main is closed");
    auto pinned = window->pin_on_top();
    ASSERT_FALSE(pinned.has_value());
    EXPECT_EQ(pinned.error().step, fw::PinError::Step::Handle);
  }
}

TEST(Win32Windows, WithoutAPlaceOfTheirOwnWindowsStartCentredAndRecentre) {
  auto desktop = start_desktop();
  ASSERT_TRUE(desktop);
  HWND main = desktop->hwnd("main");
  MONITORINFO mi{};
  // GetMonitorInfoW needs the size filled in beforehand to know which structure it was given.
  mi.cbSize = sizeof(mi);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi));
  const auto centre_of = [](const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  const auto expect_centred = [&] {
    RECT r{};
    GetWindowRect(main, &r);
    // The halves are cut to whole pixels on both sides, so one pixel of difference is allowed. The
    // centre is that of the work area, which leaves out a taskbar.
    EXPECT_NEAR(centre_of(r).x, centre_of(mi.rcWork).x, 1);
    EXPECT_NEAR(centre_of(r).y, centre_of(mi.rcWork).y, 1);
  };
  expect_centred();
  auto& controls = controls_of(*desktop->handle(), "main");
  // Moves the window off the centre so that centring has something to undo. This position is in
  // unscaled units: 3 becomes 5 pixels at a scale of 1.5, rounded from 4.5.
  controls.set_position(3, 5);
  RECT moved{};
  GetWindowRect(main, &moved);
  EXPECT_EQ(moved.left, std::lround(3 * window_scale(main)));
  controls.center();
  expect_centred();
}

TEST(Win32Windows, EdgesOfAResizableWindowWithoutFrameResize) {
  auto desktop = start_desktop();
  ASSERT_TRUE(desktop);
  struct Case {
    const char* label;
    // A rectangle's right and bottom edges lie just outside it, so 0.999 is used for the last
    // pixel. In a width of 400 it gives column 399, while 1.0 would give 400, already beyond the
    // window.
    double fx, fy;  // where in the window, as fractions of its width and height
    LRESULT expected;
  };
  // The popup is not resizable, so even its edges and corner must count as ordinary content.
  const Case cases[] = {
      {"main", 0.0, 0.5, HTLEFT},
      {"main", 0.999, 0.5, HTRIGHT},
      {"main", 0.5, 0.0, HTTOP},
      {"main", 0.5, 0.999, HTBOTTOM},
      {"main", 0.0, 0.0, HTTOPLEFT},
      {"main", 0.999, 0.999, HTBOTTOMRIGHT},
      {"main", 0.5, 0.5, HTCLIENT},
      {"agent-popup", 0.0, 0.5, HTCLIENT},
      {"agent-popup", 0.999, 0.999, HTCLIENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(c.fx) + "," + std::to_string(c.fy));
    HWND hwnd = desktop->hwnd(c.label);
    RECT r{};
    GetWindowRect(hwnd, &r);
    const int x = r.left + static_cast<int>((r.right - r.left) * c.fx);
    const int y = r.top + static_cast<int>((r.bottom - r.top) * c.fy);
    // The hit test takes screen coordinates, which is why the window's own left and top were
    // added. Asking by message needs no real mouse movement.
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)), c.expected);
  }
}

TEST(Win32Loop, WorkPostedFromOtherThreadsRunsInOrderAlsoInsideNestedLoops) {
  auto desktop = start_desktop();
  ASSERT_TRUE(desktop);
  // Needs no lock, because the posted work that fills it runs on this thread; the worker only
  // posts.
  std::vector<int> ran;
  bool nested_saw_later_work = false;
  from_another_thread([&] {
    for (int i = 0; i < 200; ++i) fw::win32::post_to_main([&ran, i] { ran.push_back(i); });
    // A menu or a dialog runs a loop of its own; the work posted after it still gets done.
    fw::win32::post_to_main([&] {
      // Runs as posted work itself and serves messages from within, as a menu would. It can
      // succeed only if the item posted after it, 1000, is run by this inner loop.
      nested_saw_later_work =
          drv::pump_until([&] { return !ran.empty() && ran.back() == 1000; }, 5s);
    });
    fw::win32::post_to_main([&ran] { ran.push_back(1000); });
  });
  // The helper returns once the worker has posted everything, which does not mean that all of it
  // has run yet.
  drv::pump_until([&] { return !ran.empty() && ran.back() == 1000; }, 5s);
  // The 200 numbers and the closing 1000. A lost or repeated item would change the count.
  ASSERT_EQ(ran.size(), 201u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(ran[i], i);
  EXPECT_TRUE(nested_saw_later_work);
}

// The notification area under wine: one window that shows the icons in a row, the first one
// left. Null while it has none to show.
HWND tray_window() {
  for (HWND w : drv::windows_of_class(drv::kTrayWindowClass))
    if (IsWindowVisible(w)) return w;
  return nullptr;
}

HWND visible_menu() {
  for (HWND w : drv::windows_of_class(drv::kMenuWindowClass))
    if (IsWindowVisible(w)) return w;
  return nullptr;
}

// Presses `keys` once a menu is open.
std::thread choose_in_menu(std::vector<WORD> keys) {
  // The keys come from a separate thread because an open menu keeps the main thread in a loop of
  // its own. The caller must join the thread that is returned.
  return std::thread([keys = std::move(keys)] {
    // The wait has an end, so the thread finishes and can be joined even when no menu ever opens.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (visible_menu() == nullptr && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(200ms);
    for (WORD key : keys) {
      drv::press_key(key);
      std::this_thread::sleep_for(100ms);
    }
  });
}

// The handlers hold both vectors by reference, so these must stay in place for as long as tray
// events are being served.
fw::TrayLayout test_tray(std::vector<fw::TrayIconEvent>& events, std::vector<std::string>& items) {
  fw::TrayLayout tray;
  tray.icon_png.assign(tovra::shell::tray_icon_png().begin(), tovra::shell::tray_icon_png().end());
  tray.tooltip = "Tovra";
  // The order counts: the test presses Down once to reach the first entry. What comes back to the
  // handler is the id on the left, not the label.
  tray.menu = {{"open", "Open Tovra"}, {"quit", "Quit"}};
  tray.on_icon_event = [&](fw::App&, const fw::TrayIconEvent& e) { events.push_back(e); };
  tray.on_menu_event = [&](fw::App&, std::string_view id) { items.emplace_back(id); };
  return tray;
}

bool has_event(const std::vector<fw::TrayIconEvent>& events, fw::TrayIconEvent::Button button,
               fw::TrayIconEvent::ButtonState state) {
  return std::any_of(events.begin(), events.end(), [&](const fw::TrayIconEvent& e) {
    return e.kind == fw::TrayIconEvent::Kind::Click && e.button == button && e.state == state;
  });
}

TEST(Win32Tray, ClicksOnTheIconReachItsHandlersAndTheMenu) {
  auto desktop = start_desktop();
  ASSERT_TRUE(desktop);
  auto app = desktop->handle();
  std::vector<fw::TrayIconEvent> events;
  std::vector<std::string> items;
  // The helpers take the first visible window and click its first icon, so an icon of another
  // program would be taken for ours.
  ASSERT_EQ(tray_window(), nullptr) << "another icon is in the notification area";
  ASSERT_TRUE(app->build_tray(test_tray(events, items)));
  HWND icon = nullptr;
  ASSERT_TRUE(drv::pump_until([&] { return (icon = tray_window()) != nullptr; }))
      << "no icon in the notification area";
  drv::pump_for(500ms);

  using Button = fw::TrayIconEvent::Button;
  using State = fw::TrayIconEvent::ButtonState;
  // Clicks with the left button, which must give a press and a release but leave the menu closed.
  drv::click_first_icon(icon);
  ASSERT_TRUE(drv::pump_until([&] { return has_event(events, Button::Left, State::Up); }));
  EXPECT_TRUE(has_event(events, Button::Left, State::Down));
  // The selection that follows the release is not a second click.
  drv::pump_for(500ms);
  const auto left_up = std::count_if(events.begin(), events.end(), [](const auto& e) {
    return e.button == Button::Left && e.state == State::Up &&
           e.kind == fw::TrayIconEvent::Kind::Click;
  });
  EXPECT_EQ(left_up, 1) << "one release, one click";
  EXPECT_TRUE(items.empty()) << "the left button does not open the menu";

  // The earlier left click is removed, or the last check, that no left click was seen, would fail
  // because of it.
  events.clear();
  // Started before the click, since the menu may hold this thread from the moment it opens.
  std::thread chooser = choose_in_menu({VK_DOWN, VK_RETURN});
  drv::click_first_icon(icon, true);
  // Waits longer than the 10 seconds the other thread gives the menu to appear, so a slow menu can
  // still be answered.
  const bool chosen = drv::pump_until([&] { return !items.empty(); }, 15s);
  // Joined before the assertion, which would otherwise leave the test with the thread still
  // joinable and end the program.
  chooser.join();
  ASSERT_TRUE(chosen) << "no menu item came back";
  // One Down marks the first entry and Return chooses it, so exactly one id is expected.
  EXPECT_EQ(items, std::vector<std::string>{"open"});
  EXPECT_TRUE(has_event(events, Button::Right, State::Up));
  EXPECT_FALSE(has_event(events, Button::Left, State::Up));
}

TEST(Win32Tray, BalloonShowsOnTheScreen) {
  auto desktop = start_desktop();
  ASSERT_TRUE(desktop);
  auto app = desktop->handle();
  // A balloon needs the icon it comes from.
  auto early = app->notify("Tovra", "Before the tray");
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(early.error(), "notification not shown: no tray icon");

  std::vector<fw::TrayIconEvent> events;
  std::vector<std::string> items;
  ASSERT_TRUE(app->build_tray(test_tray(events, items)));
  ASSERT_TRUE(drv::pump_until([&] { return tray_window() != nullptr; }));
  // The icon should be drawn before the first picture is taken, so that its own pixels are not
  // counted as part of the balloon.
  drv::pump_for(500ms);
  const drv::Image before = drv::capture_screen();
  ASSERT_TRUE(app->notify("Agent check-in", "Your device used 12 Wh today."));
  // The notification area shows the balloon after a pause of its own.
  drv::Image after;
  const RECT whole{0, 0, before.width, before.height};
  // A balloon with a title and a line of text is some thousands of pixels.
  const bool shown = drv::pump_until(
      [&] {
        // Each round takes a new picture and keeps it, so the one left after the loop is the
        // picture that passed, or the last one tried.
        after = drv::capture_screen();
        return drv::changed_pixels(before, after, whole) > 3000;
      },
      10s);
  // Saved before the check and whatever its result, so that a failure leaves a picture to look at.
  drv::save_png(after, build_folder() / "win32-balloon.png");
  EXPECT_TRUE(shown) << "no balloon on the screen; see win32-balloon.png";
}

TEST(Win32Tray, IconComesBackWhenTheNotificationAreaRestarts) {
  auto desktop = start_desktop();
  ASSERT_TRUE(desktop);
  std::vector<fw::TrayIconEvent> events;
  std::vector<std::string> items;
  ASSERT_TRUE(desktop->handle()->build_tray(test_tray(events, items)));
  ASSERT_TRUE(drv::pump_until([] { return tray_window() != nullptr; }));
  // The notification area forgets its icons when it restarts, then tells every top-level window.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  // An icon is known by its window together with its number, so both must be those it was added
  // with. That the deletion succeeds also confirms they are.
  data.hWnd = desktop->loop_window();
  data.uID = fw::win32::kTrayIconId;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  // The old icon has to be gone first, or the last check would find it and pass without anything
  // having come back.
  ASSERT_TRUE(drv::pump_until([] { return tray_window() == nullptr; }));
  // The same text gives the same message number to all programs, so this is the message the
  // notification area would send. It goes straight to the loop window, which has to add the icon
  // again.
  SendMessageW(desktop->loop_window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(drv::pump_until([] { return tray_window() != nullptr; }))
      << "the icon did not come back";
}

TEST(Win32Shell, OpensOnlyAllowedAddresses) {
  auto desktop = start_desktop();
  ASSERT_TRUE(desktop);
  // Each of these would start a program or open a local file if it reached the shell.
  for (const std::string url : {"file:///C:/windows/notepad.exe", "C:\\windows\\notepad.exe",
                                "javascript:alert(1)", "ms-settings:display", "http:/x"}) {
    // The list holds a file address, a bare path, a script, another registered scheme, and an http
    // address with one slash too few, so a check for the letters "http" alone would not pass this
    // test.
    auto opened = desktop->handle()->open_url(url);
    ASSERT_FALSE(opened.has_value()) << url;
    EXPECT_EQ(opened.error(), "url not allowed: " + url);
  }
}

TEST(Win32SingleInstance, TheFirstClaimHoldsUntilItsHolderLetsGo) {
  const std::wstring name = fw::win32::instance_name("com.tovra.win32-test.claim." +
                                                     std::to_string(GetCurrentProcessId()));
  // The Local prefix places the name in the user's session, so a claim in another session does not
  // collide with it.
  EXPECT_TRUE(name.starts_with(L"Local\\"));
  EXPECT_NE(name, fw::win32::instance_name("com.tovra.other"));

  auto first = fw::win32::claim_instance(name, true, 200ms);
  // A successful claim hands over a mutex handle that the caller owns and must close to let go.
  ASSERT_NE(first.mutex, nullptr) << first.problem;
  EXPECT_FALSE(first.another_runs);
  struct Case {
    bool activate;
    std::string problem;
  };
  // No loop window answers under this name: asked to come forward, the holder stays silent.
  for (const Case& c : {Case{false, ""}, Case{true, "the running instance did not answer"}}) {
    // Claimed again from the same process, which still counts as another instance: the name
    // decides, not the process. Without a request to activate there is no problem to report.
    auto later = fw::win32::claim_instance(name, c.activate, 300ms);
    EXPECT_TRUE(later.another_runs);
    // A refused claim hands out no handle, so there is nothing to close here.
    EXPECT_EQ(later.mutex, nullptr);
    EXPECT_EQ(later.problem, c.problem);
  }
  // The name becomes free when the last handle to the mutex is closed. If a refused claim above
  // had kept one open, the next claim would still find another instance.
  CloseHandle(first.mutex);
  auto after = fw::win32::claim_instance(name, true, 200ms);
  EXPECT_NE(after.mutex, nullptr);
  EXPECT_FALSE(after.another_runs);
  CloseHandle(after.mutex);
}

}  // namespace
