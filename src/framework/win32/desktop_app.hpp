#pragma once
// Inside the Win32 backend: the application handle, its windows and the tray icon. Members marked
// "loop" run on the event loop's thread only; the rest may be called from any thread.
#include <windows.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/application.hpp"
#include "framework/win32/page_host.hpp"
#include "framework/window_list.hpp"

namespace tovra::framework::win32 {

// Messages of the loop window beside the posted work (main_thread.hpp).
inline constexpr UINT kTrayMessage = WM_APP + 2;
// A later start asks this one to come forward; answered with 1.
inline constexpr UINT kActivateMessage = WM_APP + 3;
inline constexpr wchar_t kLoopWindowClass[] = L"TovraLoopWindow";
inline constexpr UINT kTrayIconId = 1;

// The desktop's text for a Win32 error code.
Error system_error_text(DWORD code);

// A monitor as the framework reports it, in physical pixels.
Monitor describe_monitor(HMONITOR monitor);

class DesktopApp;

class DesktopWindow final : public Window, public PageWindow {
 public:
  DesktopWindow(DesktopApp& app, WindowDefinition definition)
      : app_(app), definition_(std::move(definition)) {}
  ~DesktopWindow() override;

  // Window (any thread)
  std::string label() const override { return definition_.label; }
  std::expected<void, Error> show() override;
  std::expected<void, Error> hide() override;
  std::expected<void, Error> set_focus() override;
  std::expected<bool, Error> is_visible() const override;
  std::expected<void, Error> emit(std::string_view event, const json::Ordered& payload) override;
  std::expected<void, Error> unminimize() override;
  std::expected<std::optional<Monitor>, Error> current_monitor() const override;
  std::expected<std::optional<Monitor>, Error> primary_monitor() const override;
  std::expected<void, Error> set_position(PhysicalPosition position) override;
  std::expected<void, PinError> pin_on_top() override;

  // PageWindow (loop)
  HWND hwnd() const override { return hwnd_; }
  const WindowDefinition& definition() const override { return definition_; }
  WindowControls& controls() override { return controls_; }
  void show_message(std::string_view text) override;

  // loop
  // Creates the toolkit window hidden (unless its definition says otherwise); an error when the
  // desktop refuses it. The page is started by start_page.
  std::expected<void, Error> create();
  void start_page(const PageServices& services);
  void deliver(const std::string& event, const std::string& payload_json);
  void destroy();
  bool alive() const { return alive_; }
  std::string message() const { return message_; }

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void paint();
  LRESULT resize_edge(LPARAM lparam) const;
  // The window's scale: its DPI over 96.
  double scale() const;
  int physical(int logical) const;
  // Runs `op` on the loop with the live window.
  template <typename T, typename F>
  std::expected<T, Error> with_window(F op) const;

  // What the page's window commands reach (loop).
  class Controls final : public WindowControls {
   public:
    explicit Controls(DesktopWindow& window) : w_(window) {}
    void set_size(int width, int height) override;
    void set_min_size(int width, int height) override;
    void set_position(int x, int y) override;
    void center() override;
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    bool is_maximized() const override;
    bool is_visible() const override;
    void request_close() override;
    void start_dragging() override;
    void show() override;
    void hide() override;
    void set_focus() override;

   private:
    DesktopWindow& w_;
  };

  // True when the window-event handler kept the window.
  bool close_prevented();
  // loop: the operations both the host and the page use.
  void show_now();
  void focus_now();
  void request_close_now();
  // The monitor the window is on, or the primary one when `primary`; null when none.
  HMONITOR monitor(bool primary) const;
  std::expected<std::optional<Monitor>, Error> monitor_answer(bool primary) const;

  DesktopApp& app_;
  const WindowDefinition definition_;
  HWND hwnd_ = nullptr;
  std::atomic<bool> alive_{false};
  Controls controls_{*this};
  bool shown_once_ = false;
  std::optional<std::array<int, 2>> min_size_;    // logical pixels
  std::optional<std::array<int, 2>> asked_size_;  // logical pixels
  std::unique_ptr<PageHost> page_;
  std::string message_;
  HBRUSH background_ = nullptr;
  HICON big_icon_ = nullptr;
  HICON small_icon_ = nullptr;
};

class DesktopApp final : public App, public std::enable_shared_from_this<DesktopApp> {
 public:
  DesktopApp(Builder builder, AppContext context)
      : builder_(std::move(builder)), context_(std::move(context)) {}
  ~DesktopApp() override;

  std::shared_ptr<Window> window(std::string_view label) override;
  std::expected<void, Error> emit_all(std::string_view event,
                                      const json::Ordered& payload) override;
  void exit(int code) override;
  std::expected<void, Error> build_tray(const TrayLayout& tray_setup) override;
  std::expected<void, Error> notify(std::string_view title, std::string_view body) override;
  void pick_folder(FolderChosen done) override;
  std::expected<void, Error> open_url(std::string_view url) override;

  const Builder& builder() const { return builder_; }
  const AppContext& context() const { return context_; }

  // loop
  // Makes the hidden window that takes posts, tray messages and later starts' requests.
  std::expected<void, Error> create_loop_window(const std::wstring& instance_name);
  HWND loop_window() const { return loop_window_; }
  std::expected<void, Error> create_windows();
  void destroy_windows();
  DesktopWindow* find(std::string_view label) const;
  // Set by the single-instance claim: what a later start's request runs.
  void set_on_activate(std::function<void()> on_activate) { on_activate_ = std::move(on_activate); }
  // The tray icon's events as the notification area reports them (version 4).
  void tray_message(WPARAM wparam, LPARAM lparam);
  // Removes the tray icon; from any thread.
  void remove_tray_icon();

 private:
  static LRESULT CALLBACK loop_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  bool add_tray_icon();
  void open_tray_menu(POINT at);

  Builder builder_;
  AppContext context_;
  HWND loop_window_ = nullptr;
  UINT taskbar_created_ = 0;
  std::function<void()> on_activate_;
  WindowList<DesktopWindow> windows_;
  // The tray; the layout is kept to add the icon again when the notification area comes back.
  std::unique_ptr<TrayLayout> tray_;
  HICON tray_icon_ = nullptr;
  std::atomic<bool> tray_added_{false};
};

}  // namespace tovra::framework::win32
