#pragma once
// Inside the GTK backend: the application handle, its windows and the page bridge. Members marked
// "loop" run on the event loop's thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/application.hpp"
#include "framework/page_bridge.hpp"
#include "framework/window_controls.hpp"
#include "framework/window_list.hpp"

typedef struct _AppIndicator AppIndicator;

namespace tovra::framework::gtk {

class DesktopApp;
class DesktopWindow;

// What a page's window commands reach on its GTK window. Loop only, on a live window.
class DesktopWindowControls final : public WindowControls {
 public:
  explicit DesktopWindowControls(DesktopWindow& window) : window_(window) {}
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
  DesktopWindow& window_;
};

class DesktopWindow final : public Window {
 public:
  DesktopWindow(DesktopApp& app, WindowDefinition definition)
      : app_(app), definition_(std::move(definition)) {}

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

  // loop
  // `related`: a view whose web process this one shares (nullptr for the first).
  void create(WebKitWebContext* context, WebKitWebView* related);
  const WindowDefinition& definition() const { return definition_; }
  DesktopApp& app() const { return app_; }
  GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  WebKitWebView* view() const { return view_; }
  bool alive() const { return alive_; }
  // Asks the window to close as the user would; the window-event handler may keep it.
  void request_close();
  // The size a page asked for and the least size it allows. A size asked for below the minimum
  // of the moment comes true once the minimum is lowered, whichever was asked first.
  void resize(int width, int height);
  void set_min_size(int width, int height);
  // The size the window is about to have: a size asked for comes true only when the window
  // system answers, and until then the toolkit still reports the old one.
  std::array<int, 2> coming_size() const;
  // Destroys the toolkit window and parts from its page, whose calls no longer reach this object.
  void close_toolkit_window();
  WindowControls& controls() { return controls_; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_page_call(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self);
  // True when the handler kept the window.
  bool close_prevented();
  // Runs `op` on the loop with the live toolkit window.
  template <typename T, typename F>
  std::expected<T, Error> with_window(F op) const;

  DesktopApp& app_;
  const WindowDefinition definition_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> alive_{false};
  std::optional<std::array<int, 2>> asked_size_;
  std::optional<std::array<int, 2>> min_size_;
  // The size last asked for, until the window system has given it.
  std::optional<std::array<int, 2>> pending_size_;
  DesktopWindowControls controls_{*this};
};

class DesktopApp final : public App, public std::enable_shared_from_this<DesktopApp> {
 public:
  DesktopApp(Builder builder, AppContext context)
      : builder_(std::move(builder)), context_(std::move(context)) {}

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
  std::expected<void, Error> create_windows();
  // Closes every window's toolkit side; the desktop that owns this application is going away.
  void close_windows();
  DesktopWindow* find(std::string_view label) const;
  // Every call from a page: origin check, then the framework's dispatch.
  void handle_page_call(DesktopWindow& window, JSCValue* message, WebKitScriptMessageReply* reply);
  // Hands `payload_json` to the listeners of `event` in window `label` ("" = every window).
  void deliver(const std::string& label, const std::string& event, const std::string& payload_json);
  void drop_listeners(const std::string& label);
  void tray_menu_chosen(const std::string& item_id);

  struct MenuEntry {
    DesktopApp* app;
    std::string id;
  };

 private:
  Builder builder_;
  AppContext context_;
  WebKitWebContext* web_context_ = nullptr;
  WindowList<DesktopWindow> windows_;
  EventListeners listeners_;
  AppIndicator* indicator_ = nullptr;
  std::unique_ptr<TrayLayout> tray_;
  std::vector<std::unique_ptr<MenuEntry>> menu_entries_;
};

}  // namespace tovra::framework::gtk
