// The desktop's services beside the windows: the notification-area icon with its menu, balloons,
// the folder dialog and shell open.
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shobjidl.h>
#include <windowsx.h>

#include <utility>

#include "core/log.hpp"
#include "framework/win32/desktop_app.hpp"
#include "framework/win32/icons.hpp"
#include "framework/win32/main_thread.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::framework::win32 {
namespace {

using platform::windows::utf8_from_wide;
using platform::windows::wide_from_utf8;

// Copies `text` into a fixed field, cut to fit without splitting a surrogate pair.
template <std::size_t N>
void copy_field(wchar_t (&field)[N], std::string_view text) {
  std::wstring wide = wide_from_utf8(text);
  std::size_t n = std::min(wide.size(), N - 1);
  if (n > 0 && n < wide.size() && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) --n;
  wide.copy(field, n);
  field[n] = L'\0';
}

NOTIFYICONDATAW icon_data(HWND owner) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = owner;
  data.uID = kTrayIconId;
  return data;
}

}  // namespace

// ---- Tray ----

std::expected<void, Error> DesktopApp::build_tray(const TrayLayout& tray_setup) {
  return call_on_main([this, &tray_setup]() -> std::expected<void, Error> {
    remove_tray_icon();
    tray_ = std::make_unique<TrayLayout>(tray_setup);
    if (tray_icon_ != nullptr) DestroyIcon(tray_icon_);
    tray_icon_ = load_icon(tray_->icon_png,
                           GetSystemMetricsForDpi(SM_CXSMICON, GetDpiForWindow(loop_window_)));
    if (!add_tray_icon()) {
      // The icon comes when the notification area announces itself.
      log::tagged("tray", "no notification area, running without a tray icon for now: " +
                              system_error_text(GetLastError()));
      if (tray_->on_unavailable) tray_->on_unavailable(*this);
    }
    return {};
  });
}

bool DesktopApp::add_tray_icon() {
  NOTIFYICONDATAW data = icon_data(loop_window_);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = tray_icon_;
  copy_field(data.szTip, tray_->tooltip);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  data.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &data);
  tray_added_ = true;
  return true;
}

void DesktopApp::remove_tray_icon() {
  if (!tray_added_.exchange(false)) return;
  NOTIFYICONDATAW data = icon_data(loop_window_);
  Shell_NotifyIconW(NIM_DELETE, &data);
}

void DesktopApp::tray_message(WPARAM wparam, LPARAM lparam) {
  if (!tray_) return;
  using Kind = TrayIconEvent::Kind;
  using Button = TrayIconEvent::Button;
  using State = TrayIconEvent::ButtonState;
  // The selection that follows a release (NIN_SELECT) was reported with the release; a selection
  // with the keyboard counts as a release of the left button.
  static constexpr std::pair<UINT, TrayIconEvent> kEvents[] = {
      {WM_LBUTTONDOWN, {Kind::Click, Button::Left, State::Down}},
      {WM_LBUTTONUP, {Kind::Click, Button::Left, State::Up}},
      {NIN_KEYSELECT, {Kind::Click, Button::Left, State::Up}},
      {WM_RBUTTONDOWN, {Kind::Click, Button::Right, State::Down}},
      {WM_RBUTTONUP, {Kind::Click, Button::Right, State::Up}},
      {WM_MBUTTONDOWN, {Kind::Click, Button::Middle, State::Down}},
      {WM_MBUTTONUP, {Kind::Click, Button::Middle, State::Up}},
      {WM_LBUTTONDBLCLK, {Kind::DoubleClick, Button::Left}},
      {WM_RBUTTONDBLCLK, {Kind::DoubleClick, Button::Right}},
      {WM_MBUTTONDBLCLK, {Kind::DoubleClick, Button::Middle}},
      {WM_MOUSEMOVE, {Kind::Move}},
      {NIN_POPUPOPEN, {Kind::Enter}},
      {NIN_POPUPCLOSE, {Kind::Leave}},
  };
  // Version 4: the event in the low word, the anchor point in wparam.
  const UINT event = LOWORD(lparam);
  const POINT anchor{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)};
  for (const auto& [message, reported] : kEvents) {
    if (message != event) continue;
    if (tray_->on_icon_event) tray_->on_icon_event(*this, reported);
    break;
  }
  if (!tray_) return;
  const bool left_release = event == WM_LBUTTONUP || event == NIN_KEYSELECT;
  if (event == WM_CONTEXTMENU || (left_release && tray_->menu_on_left_click))
    open_tray_menu(anchor);
}

void DesktopApp::open_tray_menu(POINT at) {
  if (!tray_ || tray_->menu.empty()) return;
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  for (std::size_t i = 0; i < tray_->menu.size(); ++i)
    AppendMenuW(menu, MF_STRING, i + 1, wide_from_utf8(tray_->menu[i].text).c_str());
  // The menu closes when the user clicks elsewhere only if its owner is in front.
  SetForegroundWindow(loop_window_);
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const auto chosen = static_cast<std::size_t>(TrackPopupMenuEx(
      menu, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y,
      loop_window_, nullptr));
  PostMessageW(loop_window_, WM_NULL, 0, 0);
  DestroyMenu(menu);
  // The layout may be replaced by the handler; take the identifier first.
  if (chosen == 0 || chosen > tray_->menu.size()) return;
  const std::string id = tray_->menu[chosen - 1].id;
  if (tray_->on_menu_event) tray_->on_menu_event(*this, id);
}

// ---- Notifications ----

std::expected<void, Error> DesktopApp::notify(std::string_view title, std::string_view body) {
  return call_on_main([&]() -> std::expected<void, Error> {
    // A balloon belongs to an icon in the notification area.
    if (!tray_added_) return std::unexpected(Error("notification not shown: no tray icon"));
    NOTIFYICONDATAW data = icon_data(loop_window_);
    data.uFlags = NIF_INFO;
    copy_field(data.szInfoTitle, title);
    // An empty text would take the balloon away instead of showing it.
    copy_field(data.szInfo, body.empty() ? std::string_view(" ") : body);
    data.dwInfoFlags = NIIF_INFO;
    if (!Shell_NotifyIconW(NIM_MODIFY, &data))
      return std::unexpected("notification not shown: " + system_error_text(GetLastError()));
    return {};
  });
}

// ---- Folder dialog ----

void DesktopApp::pick_folder(FolderChosen done) {
  post_to_main([this, done = std::move(done)] {
    std::optional<std::string> folder;
    IFileOpenDialog* dialog = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog));
    if (SUCCEEDED(hr)) {
      FILEOPENDIALOGOPTIONS options = 0;
      dialog->GetOptions(&options);
      dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
      dialog->SetTitle(L"Select a folder");
      DesktopWindow* main = find("main");
      hr = dialog->Show(main != nullptr ? main->hwnd() : nullptr);
      IShellItem* item = nullptr;
      if (SUCCEEDED(hr)) hr = dialog->GetResult(&item);
      if (SUCCEEDED(hr)) {
        wchar_t* path = nullptr;
        hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
        if (SUCCEEDED(hr)) folder = utf8_from_wide(path);
        CoTaskMemFree(path);
        item->Release();
      }
      dialog->Release();
    }
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_CANCELLED))
      log::tagged("dialog",
                  "the folder dialog failed: " + system_error_text(static_cast<DWORD>(hr)));
    if (done) done(std::move(folder));
  });
}

// ---- Shell open ----

std::expected<void, Error> DesktopApp::open_url(std::string_view url) {
  if (auto allowed = check_shell_open_url(url); !allowed) return allowed;
  // Shell extensions that take the address may need COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"open", wide_from_utf8(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  const DWORD error = GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (result <= 32)
    return std::unexpected("could not open " + std::string(url) + ": " + system_error_text(error));
  return {};
}

}  // namespace tovra::framework::win32
