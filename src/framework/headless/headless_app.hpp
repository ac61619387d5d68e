#pragma once
// A desktop shell without a desktop: windows that only remember what was done to them. Tests and
// tovra-cli run the host's code against it.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/application.hpp"

namespace tovra::framework {

struct EmittedEvent {
  std::string window;  // "*" when sent to every window
  std::string event;
  std::string payload;  // compact JSON
  bool operator==(const EmittedEvent&) const = default;
};

class HeadlessApp;

class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(HeadlessApp& app, std::string label) : app_(app), label_(std::move(label)) {}
  std::string label() const override { return label_; }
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

 private:
  HeadlessApp& app_;
  std::string label_;
};

class HeadlessApp final : public App, public std::enable_shared_from_this<HeadlessApp> {
 public:
  // The application's two windows, both hidden, as the real backend creates them.
  static std::shared_ptr<HeadlessApp> create(std::vector<std::string> labels = {"main",
                                                                                "agent-popup"});

  std::shared_ptr<Window> window(std::string_view label) override;
  std::expected<void, Error> emit_all(std::string_view event,
                                      const json::Ordered& payload) override;
  void exit(int code) override;
  std::expected<void, Error> build_tray(const TrayLayout& tray_setup) override;
  // Recorded as "notify <title>: <body>".
  std::expected<void, Error> notify(std::string_view title, std::string_view body) override;
  // Answers at once as `set_folder_dialog` said (cancel at first), recorded as "pick_folder".
  void pick_folder(FolderChosen done) override;
  // Refuses what the desktop would refuse; recorded as "open <url>".
  std::expected<void, Error> open_url(std::string_view url) override;

  // Drive the desktop as a user would.
  void request_close(std::string_view label);
  void tray_icon_event(const TrayIconEvent& event);
  void tray_menu_choose(std::string_view item_id);
  // What the "user" does with the folder dialogs from now on: choose `folder`, cancel (none), or
  // let the dialog end without answering (`answers` false).
  void set_folder_dialog(std::optional<std::string> folder, bool answers = true);
  void set_window_event_handler(WindowEventHandler handler);
  std::optional<TrayLayout> tray() const;
  // Blocks until exit() was called; answers its code.
  int wait_for_exit();

  // The desktop's monitors, the primary one first. A window's current monitor is the one that
  // holds its top-left corner. At first: one 1920 x 1080 monitor at scale 1 with a 48-pixel
  // task bar at the bottom.
  void set_monitors(std::vector<Monitor> monitors);
  // From now on the operation fails with `error`. Operations are named as in actions(), without
  // arguments ("show agent-popup", "position agent-popup", "pin agent-popup"), plus
  // "current_monitor <label>" and "primary_monitor <label>".
  void fail(std::string operation, Error error);
  void minimize(std::string_view label);
  bool minimized(std::string_view label) const;
  PhysicalPosition position(std::string_view label) const;

  // What happened, for tests: "show main", "hide main", "focus main", "unminimize main",
  // "position agent-popup 1624,804", "pin agent-popup", ...
  std::vector<std::string> actions() const;
  std::vector<EmittedEvent> events() const;
  bool visible(std::string_view label) const;
  std::optional<int> exit_code() const;
  // Called on exit(); by default the code is only recorded.
  void on_exit(std::function<void(int)> handler);
  // Called with each event as it is sent, after it is recorded, on the sender's thread.
  void on_event(std::function<void(const EmittedEvent&)> observer);

 private:
  friend class HeadlessWindow;
  void record(std::string action);
  void record_event(EmittedEvent event);
  // The injected failure of `operation`, if any.
  std::optional<Error> failure(const std::string& operation) const;
  std::optional<Monitor> monitor_at(PhysicalPosition position) const;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> windows_;
  std::map<std::string, bool, std::less<>> visible_;
  std::map<std::string, bool, std::less<>> minimized_;
  std::map<std::string, PhysicalPosition, std::less<>> positions_;
  std::map<std::string, Error> failures_;
  std::vector<Monitor> monitors_;
  std::vector<std::string> actions_;
  std::vector<EmittedEvent> events_;
  std::optional<int> exit_code_;
  std::function<void(int)> exit_handler_;
  std::function<void(const EmittedEvent&)> event_observer_;
  std::optional<TrayLayout> tray_;
  std::optional<std::string> folder_choice_;
  bool folder_dialog_answers_ = true;
  WindowEventHandler window_event_handler_;
  std::condition_variable exited_;
};

// The headless event loop: runs setup, then waits for exit().
class HeadlessApplication final : public Application {
 public:
  HeadlessApplication(Builder builder, AppContext context);
  std::shared_ptr<App> handle() override { return app_; }
  std::shared_ptr<HeadlessApp> headless() { return app_; }
  int run() override;

 private:
  Builder builder_;
  AppContext context_;
  std::shared_ptr<HeadlessApp> app_;
};

}  // namespace tovra::framework
