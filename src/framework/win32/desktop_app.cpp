/*
 * Runs an application's native windows and the hidden window behind its event loop. Creation
 * happens in two passes, first all windows and then their pages, and afterwards control comes in
 * through the window procedures, which find their object in the window's user data. Calls from
 * other threads are passed to the loop's thread, where the window state is changed, while the
 * page's own commands act directly. Sizes are kept in logical pixels and converted with the
 * window's DPI at the moment of use. Teardown goes through DestroyWindow, whose messages mark the
 * window dead, drop the page and clear the handle.
 */
#include "framework/win32/desktop_app.hpp"

#include <dwmapi.h>
#include <shellscalingapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/log.hpp"
#include "framework/win32/icons.hpp"
#include "framework/win32/main_thread.hpp"
#include "platform/known_folders.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::framework::win32 {
namespace {

using platform::windows::utf8_from_wide;
using platform::windows::wide_from_utf8;

constexpr wchar_t kWindowClass[] = L"TovraWindow";
// 96, the DPI at which one logical pixel is one physical pixel.
constexpr UINT kDefaultDpi = USER_DEFAULT_SCREEN_DPI;

std::wstring to_wide(std::string_view text) {
  return wide_from_utf8(text);
}

// Registers the class once per process, at the first call; later calls leave it alone, whatever
// procedure they pass. The result is dropped because a failed registration shows up as a failing
// CreateWindowExW.
void register_window_class(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

// Falls back to 96 for a null monitor, a failed query or a zero answer, so callers get a usable
// scale without checking. The horizontal value is enough: Windows reports the same one for both
// axes.
UINT monitor_dpi(HMONITOR monitor) {
  UINT x = kDefaultDpi, y = kDefaultDpi;
  if (monitor == nullptr || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0)
    return kDefaultDpi;
  return x;
}

HMONITOR primary_hmonitor() {
  return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

// Leaves out WS_VISIBLE, so a window stays hidden until show_now(). An undecorated window still
// carries the sizing frame and the box styles, which keep the system's resizing, maximising and
// minimising available; handling WM_NCCALCSIZE hides that frame.
DWORD window_style(const WindowDefinition& d) {
  DWORD style = d.decorations
                    ? WS_OVERLAPPEDWINDOW
                    : (WS_POPUP | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX);
  if (!d.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME);
  if (!d.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!d.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  return style;
}

// A tool window has no task bar button, while WS_EX_APPWINDOW forces one.
DWORD window_ex_style(const WindowDefinition& d) {
  DWORD ex = d.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
  if (d.always_on_top) ex |= WS_EX_TOPMOST;
  return ex;
}

// Used for both the brush and the choice of text colour in paint(), so that the message contrasts
// with what is really behind it.
COLORREF background_colour(const WindowDefinition& d) {
  if (d.background_color) {
    const auto& c = *d.background_color;
    return RGB(c[0], c[1], c[2]);
  }
  return GetSysColor(COLOR_WINDOW);
}

RECT client_rect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

}  // namespace

// Removes every trailing full stop, so "denied." becomes "denied" and can stand inside a longer
// message; an empty text stays empty.
Error system_error_text(DWORD code) {
  // The desktop's texts end in a sentence of their own: no closing full stop from the system.
  Error text = platform::windows::system_error_text(code);
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Gives a default Monitor when the system no longer knows the handle. Positions are in desktop
// coordinates, so a monitor to the left of the primary one has a negative x. A DPI of 144 is
// reported as a scale of 144 / 96 = 1.5.
Monitor describe_monitor(HMONITOR monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  Monitor out;
  if (!GetMonitorInfoW(monitor, &info)) return out;
  // Differences are held at zero before the cast, since a negative one would turn into a huge
  // unsigned size.
  const auto rect = [](const RECT& r) {
    return PhysicalRect{{r.left, r.top},
                        {static_cast<std::uint32_t>(std::max(0L, r.right - r.left)),
                         static_cast<std::uint32_t>(std::max(0L, r.bottom - r.top))}};
  };
  const PhysicalRect whole = rect(info.rcMonitor);
  out.name = utf8_from_wide(info.szDevice);
  out.size = whole.size;
  out.position = whole.position;
  out.work_area = rect(info.rcWork);
  out.scale_factor = static_cast<double>(monitor_dpi(monitor)) / kDefaultDpi;
  return out;
}

// ---- Windows ----

DesktopWindow::~DesktopWindow() {
  // WM_SETICON does not hand over ownership, so the icons are freed here along with the brush. The
  // handles are still null when create() failed early.
  if (background_ != nullptr) DeleteObject(background_);
  if (big_icon_ != nullptr) DestroyIcon(big_icon_);
  if (small_icon_ != nullptr) DestroyIcon(small_icon_);
}

template <typename T, typename F>
std::expected<T, Error> DesktopWindow::with_window(F op) const {
  // The check runs on the loop's thread, the one that also destroys the window, so the window
  // cannot vanish between the check and `op`. Capturing `op` by reference works because the call
  // waits for the answer.
  return call_on_main([this, &op]() -> std::expected<T, Error> {
    if (!alive_ || hwnd_ == nullptr)
      return std::unexpected("window " + definition_.label + " is closed");
    return op();
  });
}

// Counts as 1.0 while there is no window or its DPI cannot be read.
double DesktopWindow::scale() const {
  const UINT dpi = hwnd_ != nullptr ? GetDpiForWindow(hwnd_) : 0;
  return static_cast<double>(dpi == 0 ? kDefaultDpi : dpi) / kDefaultDpi;
}

// Rounds to the nearest pixel: at 125 %, 101 logical pixels are 126.25 and become 126.
int DesktopWindow::physical(int logical) const {
  return static_cast<int>(std::lround(logical * scale()));
}

// Null when the window lies on no monitor at all; monitor_answer() passes that on as an empty
// answer and center() turns to the primary monitor.
HMONITOR DesktopWindow::monitor(bool primary) const {
  if (primary) return primary_hmonitor();
  return MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONULL);
}

// The order matters: the window must exist before its DPI can be read, the minimum must be known
// before the size is set, and the size must be set before centring. Showing comes last, so the
// window first appears in its final place.
std::expected<void, Error> DesktopWindow::create() {
  register_window_class(procedure);
  const auto& d = definition_;
  const DWORD style = window_style(d);
  const DWORD ex = window_ex_style(d);
  // No window exists yet to ask for a DPI, so the position is scaled with the primary monitor's:
  // 100 at 150 % becomes 150.
  const double primary_scale = static_cast<double>(monitor_dpi(primary_hmonitor())) / kDefaultDpi;
  int x = 0, y = 0;
  if (d.position) {
    x = static_cast<int>(std::lround((*d.position)[0] * primary_scale));
    y = static_cast<int>(std::lround((*d.position)[1] * primary_scale));
  }
  // Created with no size, because the right one depends on the DPI of the monitor it lands on.
  // `this` reaches procedure() through WM_NCCREATE, which sets hwnd_ before this call returns.
  hwnd_ = CreateWindowExW(ex, kWindowClass, to_wide(d.title).c_str(), style, x, y, 0, 0, nullptr,
                          nullptr, GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr)
    return std::unexpected("cannot create window " + d.label + ": " +
                           system_error_text(GetLastError()));
  // From here on with_window(), emit() and deliver() accept the window.
  alive_ = true;
  // Needed before the window is shown, as paint() fills the client area with it.
  background_ = CreateSolidBrush(background_colour(d));
  if (!d.decorations && d.shadow) {
    // The frame's shadow stays with a window that draws its own title area.
    const MARGINS margins{0, 0, 0, 1};
    (void)DwmExtendFrameIntoClientArea(hwnd_, &margins);
  }
  const UINT dpi = GetDpiForWindow(hwnd_);
  big_icon_ = load_icon(app_.context().window_icon_png, GetSystemMetricsForDpi(SM_CXICON, dpi));
  small_icon_ = load_icon(app_.context().window_icon_png, GetSystemMetricsForDpi(SM_CXSMICON, dpi));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));
  // Greying the menu entry also disables the title bar's close button. A page's request_close()
  // does not go through this menu and still works.
  if (!d.closable) EnableMenuItem(GetSystemMenu(hwnd_, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  // Set ahead of set_size(), which raises a smaller width or height to it.
  if (d.min_size) min_size_ = *d.min_size;
  controls_.set_size(d.width, d.height);
  // Without a place of its own the window starts in the middle of the primary monitor.
  if (!d.position) controls_.center();
  if (d.visible) show_now();
  return {};
}

// A page that cannot be made is not an error for the caller: the reason is logged and drawn in the
// window, which stays open without a page.
void DesktopWindow::start_page(const PageServices& services) {
  auto host = create_page_host(*this, services);
  if (!host) {
    log::tagged("window", definition_.label + ": " + host.error());
    show_message(host.error());
    return;
  }
  page_ = std::move(*host);
  // The WM_SIZE messages sent during creation found no page, so it gets its first area here.
  page_->resize(client_rect(hwnd_));
}

// Only stores the text and asks for a repaint; paint() draws it. An empty text brings back the
// plain background.
void DesktopWindow::show_message(std::string_view text) {
  message_ = std::string(text);
  if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, TRUE);
}

// Events for a closed window, or for one whose page did not start, are dropped without an error.
void DesktopWindow::deliver(const std::string& event, const std::string& payload_json) {
  if (alive_ && page_) page_->deliver(event, payload_json);
}

// Ends the window without asking the window-event handler. WM_DESTROY and WM_NCDESTROY are handled
// inside the call, so hwnd_ is null afterwards and a second call does nothing.
void DesktopWindow::destroy() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

void DesktopWindow::paint() {
  PAINTSTRUCT ps;
  // Must be called even when there is no message: it validates the area, and without it WM_PAINT
  // would keep coming.
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT area = client_rect(hwnd_);
  FillRect(dc, &area, background_);
  if (!message_.empty()) {
    const COLORREF bg = background_colour(definition_);
    // Weighted brightness from 0 to 255; the weights add up to 1000. Pure blue gives 255 * 114 /
    // 1000 = 29, below 128, so its text is white, while a grey of 200 gives 200 and black text.
    const int luminance = (GetRValue(bg) * 299 + GetGValue(bg) * 587 + GetBValue(bg) * 114) / 1000;
    SetTextColor(dc, luminance < 128 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    const UINT dpi = GetDpiForWindow(hwnd_);
    // Ten points in pixels: 13 at 96 DPI, 20 at 144. The minus sign asks for character height
    // rather than cell height.
    HFONT font = CreateFontW(-MulDiv(10, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    HGDIOBJ old = SelectObject(dc, font);
    const int margin = MulDiv(16, static_cast<int>(dpi), kDefaultDpi);
    InflateRect(&area, -margin, -margin);
    std::wstring text = to_wide(message_);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    // A font cannot be deleted properly while it is selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(font);
  }
  EndPaint(hwnd_, &ps);
}

// Which edge of a window without a frame the desktop point in `lparam` lies on, so that the user
// can still resize it there; HTNOWHERE inside.
LRESULT DesktopWindow::resize_edge(LPARAM lparam) const {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  // These macros keep the sign, which matters on monitors left of or above the primary one, where
  // coordinates are negative.
  const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  const int border = GetSystemMetricsForDpi(SM_CXSIZEFRAME, GetDpiForWindow(hwnd_)) +
                     GetSystemMetricsForDpi(SM_CXPADDEDBORDER, GetDpiForWindow(hwnd_));
  // With a border of 8 and a window from x = 100 to 500, 107 is on the left edge and 108 is not;
  // the right edge starts at 492, since r.right itself is already outside.
  const bool left = x < r.left + border, right = x >= r.right - border;
  const bool top = y < r.top + border, bottom = y >= r.bottom - border;
  // Corners go first, because a point in a corner also passes the tests for the single sides.
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTNOWHERE;
}

// Asks the handler synchronously, on the loop's thread, and reads its answer back from the event
// it was given.
bool DesktopWindow::close_prevented() {
  const auto& handler = app_.builder().window_event_handler;
  WindowEvent event{WindowEvent::Kind::CloseRequested};
  if (handler) handler(*this, event);
  return event.close_prevented;
}

// SW_SHOWNA shows the window without activating it. Once shown_once_ is set, center() uses the
// monitor the window is on instead of the primary one.
void DesktopWindow::show_now() {
  ShowWindow(hwnd_, definition_.focus ? SW_SHOW : SW_SHOWNA);
  shown_once_ = true;
}

// A minimised window still counts as visible, so being hidden and being minimised are dealt with
// separately. Both come before the focus calls, which need a window on screen; SetFocus then leads
// to WM_SETFOCUS, which passes the focus to the page.
void DesktopWindow::focus_now() {
  if (!IsWindowVisible(hwnd_)) show_now();
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
}

// The one path for WM_CLOSE and for the page's request. A window already destroyed does not bother
// the handler again.
void DesktopWindow::request_close_now() {
  if (!alive_ || close_prevented()) return;
  DestroyWindow(hwnd_);
}

LRESULT CALLBACK DesktopWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The first message that carries the object. Messages can arrive before it, such as
  // WM_GETMINMAXINFO, and these find no object and get the default handling.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<DesktopWindow*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<DesktopWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT DesktopWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCALCSIZE:
      // A window without decorations is all client area: the page draws its own title area.
      if (!definition_.decorations && wparam == TRUE) return 0;
      break;
    case WM_NCHITTEST:
      // A maximised window has no edges to drag. Points inside fall through to the default
      // handling.
      if (!definition_.decorations && definition_.resizable && !IsZoomed(hwnd_))
        if (const LRESULT edge = resize_edge(lparam); edge != HTNOWHERE) return edge;
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // The minimum is for the client area, so a decorated window has its frame added; an
      // undecorated one is all client area. At 150 %, 400 x 300 becomes 600 x 450 before any
      // frame.
      if (min_size_) {
        RECT r{0, 0, physical((*min_size_)[0]), physical((*min_size_)[1])};
        if (definition_.decorations)
          AdjustWindowRectExForDpi(&r, window_style(definition_), FALSE,
                                   window_ex_style(definition_), GetDpiForWindow(hwnd_));
        info->ptMinTrackSize = {r.right - r.left, r.bottom - r.top};
      }
      if (!definition_.decorations) {
        // Maximised, a window without a frame covers the work area, not the task bar.
        MONITORINFO mi{};
        mi.cbSize = sizeof(mi);
        if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi)) {
          // Relative to the monitor, not the desktop: on a monitor starting at x = 1920 with a
          // 48-pixel bar on top, the position is (0, 48).
          info->ptMaxPosition = {mi.rcWork.left - mi.rcMonitor.left,
                                 mi.rcWork.top - mi.rcMonitor.top};
          info->ptMaxSize = {mi.rcWork.right - mi.rcWork.left, mi.rcWork.bottom - mi.rcWork.top};
        }
      }
      return 0;
    }
    case WM_SIZE:
      if (page_) page_->resize(client_rect(hwnd_));
      if (!message_.empty()) InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_MOVE:
      if (page_) page_->moved();
      return 0;
    case WM_SETFOCUS:
      if (page_) page_->focus();
      return 0;
    case WM_DPICHANGED: {
      // The system's rectangle fits the new DPI. Taking it over leads to WM_SIZE, which resizes
      // the page too.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // The default handling would destroy the window without asking the handler.
      request_close_now();
      return 0;
    case WM_ERASEBKGND:
      // Claims the background is erased, since paint() fills all of it; erasing it here as well
      // would flicker.
      return 1;
    case WM_PAINT:
      paint();
      return 0;
    case WM_DESTROY:
      // Cleared before the page goes, so that nothing is delivered during its teardown. The page
      // is released while hwnd_ is still valid.
      alive_ = false;
      page_.reset();
      return 0;
    case WM_NCDESTROY: {
      // The last message the window gets. The handle is copied because the default handling still
      // needs it after hwnd_ is cleared, and with the user data at zero procedure() no longer
      // reaches this object.
      HWND hwnd = hwnd_;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

// -- The host's operations (any thread) --

std::expected<void, Error> DesktopWindow::show() {
  return with_window<void>([this]() -> std::expected<void, Error> {
    show_now();
    return {};
  });
}

std::expected<void, Error> DesktopWindow::hide() {
  return with_window<void>([this]() -> std::expected<void, Error> {
    ShowWindow(hwnd_, SW_HIDE);
    return {};
  });
}

std::expected<void, Error> DesktopWindow::set_focus() {
  return with_window<void>([this]() -> std::expected<void, Error> {
    focus_now();
    return {};
  });
}

std::expected<bool, Error> DesktopWindow::is_visible() const {
  // Tells whether the window is shown, not whether the user can see it: a covered or minimised one
  // counts as visible.
  return with_window<bool>(
      [this]() -> std::expected<bool, Error> { return IsWindowVisible(hwnd_) != FALSE; });
}

std::expected<void, Error> DesktopWindow::emit(std::string_view event,
                                               const json::Ordered& payload) {
  // Success means only that the event was posted. The window is looked up again by label when the
  // post runs, so one that has gone by then is skipped instead of being reached through an old
  // pointer.
  if (!alive_) return std::unexpected("window " + definition_.label + " is closed");
  post_to_main([&app = app_, label = definition_.label, event = std::string(event),
                payload = json::dump_compact(payload)] {
    if (DesktopWindow* w = app.find(label)) w->deliver(event, payload);
  });
  return {};
}

std::expected<void, Error> DesktopWindow::unminimize() {
  return with_window<void>([this]() -> std::expected<void, Error> {
    // Checked first because SW_RESTORE would also take a maximised window back to its normal size.
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    return {};
  });
}

// A closed window is an error, while a window on no monitor is a success with an empty value.
std::expected<std::optional<Monitor>, Error> DesktopWindow::monitor_answer(bool primary) const {
  return with_window<std::optional<Monitor>>(
      [this, primary]() -> std::expected<std::optional<Monitor>, Error> {
        HMONITOR m = monitor(primary);
        if (m == nullptr) return std::optional<Monitor>();
        return describe_monitor(m);
      });
}

std::expected<std::optional<Monitor>, Error> DesktopWindow::current_monitor() const {
  return monitor_answer(false);
}

std::expected<std::optional<Monitor>, Error> DesktopWindow::primary_monitor() const {
  return monitor_answer(true);
}

// Takes physical pixels as they are, unlike Controls::set_position, which scales logical ones.
std::expected<void, Error> DesktopWindow::set_position(PhysicalPosition position) {
  return with_window<void>([this, position]() -> std::expected<void, Error> {
    if (!SetWindowPos(hwnd_, nullptr, position.x, position.y, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER))
      return std::unexpected(system_error_text(GetLastError()));
    return {};
  });
}

// Keeps two failures apart. The operation reports success even when the system refuses, and leaves
// the reason in `refused`; an error in `reached` therefore means the live window was not reached.
std::expected<void, PinError> DesktopWindow::pin_on_top() {
  std::optional<Error> refused;
  auto reached = with_window<void>([this, &refused]() -> std::expected<void, Error> {
    if (!SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0,
                      SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER))
      refused = system_error_text(GetLastError());
    return {};
  });
  if (!reached) return std::unexpected(PinError{PinError::Step::Handle, reached.error()});
  if (refused) return std::unexpected(PinError{PinError::Step::Pin, *refused});
  return {};
}

// -- The page's window commands (loop) --

void DesktopWindow::Controls::set_size(int width, int height) {
  // Remembers the size before the minimum is applied. With a minimum of 800 x 600, asking for 400
  // x 300 gives 800 x 600; lowering the minimum to 300 x 200 later brings the 400 x 300.
  w_.asked_size_ = {width, height};
  if (w_.min_size_) {
    width = std::max(width, (*w_.min_size_)[0]);
    height = std::max(height, (*w_.min_size_)[1]);
  }
  // The size is for the client area, so a decorated window becomes larger by its frame.
  // AdjustWindowRectExForDpi moves the left and top below zero, hence the differences in the call.
  RECT r{0, 0, w_.physical(width), w_.physical(height)};
  if (w_.definition_.decorations)
    AdjustWindowRectExForDpi(&r, window_style(w_.definition_), FALSE,
                             window_ex_style(w_.definition_), GetDpiForWindow(w_.hwnd_));
  SetWindowPos(w_.hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DesktopWindow::Controls::set_min_size(int width, int height) {
  // Stored first, since set_size() reads it. A higher minimum makes a smaller window grow at once.
  w_.min_size_ = {width, height};
  // A size asked for below the old minimum comes true once the minimum allows it.
  if (w_.asked_size_) set_size((*w_.asked_size_)[0], (*w_.asked_size_)[1]);
}

void DesktopWindow::Controls::set_position(int x, int y) {
  SetWindowPos(w_.hwnd_, nullptr, w_.physical(x), w_.physical(y), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Needs the final size to be set already. Centres in the work area, clear of the task bar: an
// 800-pixel window in a 1920-pixel area starts 560 pixels in. A window larger than the area sticks
// out equally on both sides.
void DesktopWindow::Controls::center() {
  HMONITOR m = w_.monitor(!w_.shown_once_);
  if (m == nullptr) m = primary_hmonitor();
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!GetMonitorInfoW(m, &mi)) return;
  RECT r{};
  GetWindowRect(w_.hwnd_, &r);
  const RECT& area = mi.rcWork;
  const long width = r.right - r.left, height = r.bottom - r.top;
  SetWindowPos(w_.hwnd_, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DesktopWindow::Controls::minimize() {
  ShowWindow(w_.hwnd_, SW_MINIMIZE);
}

void DesktopWindow::Controls::maximize() {
  ShowWindow(w_.hwnd_, SW_MAXIMIZE);
}

void DesktopWindow::Controls::unmaximize() {
  // Without the check, SW_RESTORE would also bring back a minimised window.
  if (IsZoomed(w_.hwnd_)) ShowWindow(w_.hwnd_, SW_RESTORE);
}

bool DesktopWindow::Controls::is_maximized() const {
  return IsZoomed(w_.hwnd_) != FALSE;
}

bool DesktopWindow::Controls::is_visible() const {
  return IsWindowVisible(w_.hwnd_) != FALSE;
}

// The handler can keep the window open, just as with the close button.
void DesktopWindow::Controls::request_close() {
  w_.request_close_now();
}

void DesktopWindow::Controls::start_dragging() {
  // The press that asked for it is still down: the system's move loop takes it from here.
  POINT at{};
  GetCursorPos(&at);
  // The capture has to be given up before the move loop can take the mouse. The message is posted
  // rather than sent, so this call returns to the page before that loop starts.
  ReleaseCapture();
  PostMessageW(w_.hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
}

void DesktopWindow::Controls::show() {
  w_.show_now();
}

void DesktopWindow::Controls::hide() {
  ShowWindow(w_.hwnd_, SW_HIDE);
}

void DesktopWindow::Controls::set_focus() {
  w_.focus_now();
}

// ---- Application ----

DesktopApp::~DesktopApp() {
  // The icon leaves the notification area before its handle is destroyed.
  remove_tray_icon();
  if (tray_icon_ != nullptr) DestroyIcon(tray_icon_);
}

LRESULT CALLBACK DesktopApp::loop_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<DesktopApp*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  // Work that other threads handed over runs here, on the loop's thread.
  if (message == kRunPostedMessage) {
    run_posted();
    return 0;
  }
  if (message == kTrayMessage) {
    self->tray_message(wparam, lparam);
    return 0;
  }
  if (message == kActivateMessage) {
    if (self->on_activate_) self->on_activate_();
    // Answered with 1 even when no action has been set.
    return 1;
  }
  // The test for zero matters: open_tray_menu() posts WM_NULL, whose value is 0, and it would
  // match an identifier that was not registered.
  if (message == self->taskbar_created_ && self->taskbar_created_ != 0) {
    // The notification area was (re)started: the icon has to be added again.
    if (self->tray_) {
      // The old icon went with the old notification area. add_tray_icon() sets the flag again only
      // on success, so a failed attempt leaves nothing for remove_tray_icon() to delete.
      self->tray_added_ = false;
      if (!self->add_tray_icon()) log::tagged("tray", "the tray icon could not be added again");
    }
    return 0;
  }
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

std::expected<void, Error> DesktopApp::create_loop_window(const std::wstring& instance_name) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = loop_procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kLoopWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  // A hidden top-level window rather than a message-only one: only top-level windows hear that
  // the notification area came back.
  loop_window_ =
      CreateWindowExW(WS_EX_TOOLWINDOW, kLoopWindowClass, instance_name.c_str(), WS_POPUP, 0, 0, 0,
                      0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (loop_window_ == nullptr)
    return std::unexpected("cannot create the event loop's window: " +
                           system_error_text(GetLastError()));
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  // Done last, so that posted work gets its target only once the window exists.
  set_loop_window(loop_window_);
  return {};
}

// Stops at the first window the system refuses: those made before it stay in the list, and no page
// is started. The application must already be held by a shared_ptr, as shared_from_this()
// requires.
std::expected<void, Error> DesktopApp::create_windows() {
  for (const auto& definition : context_.windows) {
    auto window = std::make_shared<DesktopWindow>(*this, definition);
    if (auto created = window->create(); !created) return created;
    windows_.add(std::move(window));
  }
  PageServices services{shared_from_this(), &builder_, &context_, {}};
  // Without a local data folder, the user data folder stays as it was initialised and creation
  // goes on.
  if (const auto local = platform::local_app_data_folder())
    services.user_data_folder = *local / context_.identifier / "webview";
  // Every window exists before any page starts: a page may address the other window at once.
  for (const auto& window : windows_.snapshot()) window->start_page(services);
  return {};
}

// The windows go first, without asking their handlers. The tray icon is identified by the loop
// window and so is removed while that still exists, and posts lose their target before the handle
// is destroyed.
void DesktopApp::destroy_windows() {
  for (const auto& window : windows_.snapshot()) window->destroy();
  remove_tray_icon();
  if (loop_window_ != nullptr) {
    set_loop_window(nullptr);
    DestroyWindow(loop_window_);
    loop_window_ = nullptr;
  }
}

DesktopWindow* DesktopApp::find(std::string_view label) const {
  return windows_.find(label);
}

std::shared_ptr<Window> DesktopApp::window(std::string_view label) {
  return windows_.shared<Window>(label, shared_from_this());
}

std::expected<void, Error> DesktopApp::emit_all(std::string_view event,
                                                const json::Ordered& payload) {
  // The list is read when the post runs, not when the call is made, so windows closed in between
  // are left out or ignore the event. The caller is told of success at once.
  post_to_main([this, event = std::string(event), payload = json::dump_compact(payload)] {
    for (const auto& window : windows_.snapshot()) window->deliver(event, payload);
  });
  return {};
}

void DesktopApp::exit(int code) {
  // The icon would otherwise stay in the notification area until the pointer passes over it.
  remove_tray_icon();
  // Background tasks are not waited for; nothing is unwound under them.
  std::fflush(nullptr);
  // Runs no destructors or exit handlers, so the icon and the open streams had to be dealt with by
  // hand above.
  std::_Exit(code);
}

}  // namespace tovra::framework::win32
