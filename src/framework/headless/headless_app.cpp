/*
 * Stands in for a desktop by keeping window state in maps and logging what was asked of it. A
 * window holds only its label and a reference to the application, where the maps, logs and
 * injected failures live behind one mutex. A mutating window call typically looks for an injected
 * failure, changes its map entry, then logs the action. The mutex is not recursive and the small
 * helpers lock it themselves, so callers release it before using them. Callbacks are copied out
 * under the lock and run after it is released, which lets them call back into the application.
 */
#include "framework/headless/headless_app.hpp"

#include "framework/desktop_start.hpp"

namespace tovra::framework {

std::expected<void, Error> HeadlessWindow::show() {
  // The failure check comes first, so a failed show leaves the visibility as it was and logs no
  // action.
  if (auto error = app_.failure("show " + label_)) return std::unexpected(*error);
  {
    // This block ends before record(), which takes the same mutex and would otherwise block on its
    // own thread.
    std::lock_guard lock(app_.mutex_);
    app_.visible_[label_] = true;
  }
  app_.record("show " + label_);
  return {};
}

std::expected<void, Error> HeadlessWindow::hide() {
  if (auto error = app_.failure("hide " + label_)) return std::unexpected(*error);
  {
    std::lock_guard lock(app_.mutex_);
    app_.visible_[label_] = false;
  }
  app_.record("hide " + label_);
  return {};
}

std::expected<void, Error> HeadlessWindow::set_focus() {
  if (auto error = app_.failure("focus " + label_)) return std::unexpected(*error);
  app_.record("focus " + label_);
  return {};
}

std::expected<bool, Error> HeadlessWindow::is_visible() const {
  // No failure lookup here: an injected error cannot make this query fail, and a label without an
  // entry reads as hidden.
  return app_.visible(label_);
}

std::expected<void, Error> HeadlessWindow::emit(std::string_view event,
                                                const json::Ordered& payload) {
  if (auto error = app_.failure("emit " + label_)) return std::unexpected(*error);
  // Goes to the event log, not to actions(); the payload is turned into text here, so the log
  // keeps no reference to the caller's JSON.
  app_.record_event({label_, std::string(event), json::dump_compact(payload)});
  return {};
}

std::expected<void, Error> HeadlessWindow::unminimize() {
  if (auto error = app_.failure("unminimize " + label_)) return std::unexpected(*error);
  {
    std::lock_guard lock(app_.mutex_);
    app_.minimized_[label_] = false;
  }
  app_.record("unminimize " + label_);
  return {};
}

std::expected<std::optional<Monitor>, Error> HeadlessWindow::current_monitor() const {
  if (auto error = app_.failure("current_monitor " + label_)) return std::unexpected(*error);
  // A window that was never placed counts as being at the default position; the result is empty
  // when no monitor covers the corner.
  return app_.monitor_at(app_.position(label_));
}

std::expected<std::optional<Monitor>, Error> HeadlessWindow::primary_monitor() const {
  if (auto error = app_.failure("primary_monitor " + label_)) return std::unexpected(*error);
  std::lock_guard lock(app_.mutex_);
  // Having no monitors is a successful answer with an empty value, distinct from the injected
  // error above.
  if (app_.monitors_.empty()) return std::optional<Monitor>();
  return app_.monitors_.front();
}

std::expected<void, Error> HeadlessWindow::set_position(PhysicalPosition position) {
  if (auto error = app_.failure("position " + label_)) return std::unexpected(*error);
  {
    std::lock_guard lock(app_.mutex_);
    app_.positions_[label_] = position;
  }
  app_.record("position " + label_ + " " + std::to_string(position.x) + "," +
              std::to_string(position.y));
  return {};
}

std::expected<void, PinError> HeadlessWindow::pin_on_top() {
  // The two steps have separate failure names, so a test can choose which PinError::Step comes
  // back; "handle" wins when both are set.
  if (auto error = app_.failure("handle " + label_))
    return std::unexpected(PinError{PinError::Step::Handle, *error});
  if (auto error = app_.failure("pin " + label_))
    return std::unexpected(PinError{PinError::Step::Pin, *error});
  app_.record("pin " + label_);
  return {};
}

std::shared_ptr<HeadlessApp> HeadlessApp::create(std::vector<std::string> labels) {
  auto app = std::make_shared<HeadlessApp>();
  app->monitors_ = {Monitor{"headless-1", {1920, 1080}, {0, 0}, {{0, 0}, {1920, 1032}}, 1.0}};
  for (auto& label : labels) {
    app->visible_[label] = false;
    // The window keeps a reference to the application, not a shared pointer, so the two do not own
    // each other in a cycle. A repeated label replaces the earlier window.
    app->windows_[label] = std::make_shared<HeadlessWindow>(*app, label);
  }
  return app;
}

std::shared_ptr<Window> HeadlessApp::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  if (it == windows_.end()) return nullptr;
  // Windows share the application's lifetime.
  return std::shared_ptr<Window>(shared_from_this(), it->second.get());
}

std::expected<void, Error> HeadlessApp::emit_all(std::string_view event,
                                                 const json::Ordered& payload) {
  // A broadcast is logged once under "*", not once per window, and looks up no injected failure.
  record_event({"*", std::string(event), json::dump_compact(payload)});
  return {};
}

void HeadlessApp::record_event(EmittedEvent event) {
  std::function<void(const EmittedEvent&)> observer;
  {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    // Copied so that the observer runs unlocked and may read events() or send another event
    // itself.
    observer = event_observer_;
  }
  if (observer) observer(event);
}

void HeadlessApp::on_event(std::function<void(const EmittedEvent&)> observer) {
  std::lock_guard lock(mutex_);
  event_observer_ = std::move(observer);
}

void HeadlessApp::exit(int code) {
  std::function<void(int)> handler;
  {
    std::lock_guard lock(mutex_);
    // The code is stored under the lock before the waiters are notified, since wait_for_exit()
    // tests this value. A later exit() overwrites it.
    exit_code_ = code;
    handler = exit_handler_;
  }
  exited_.notify_all();
  record("exit " + std::to_string(code));
  if (handler) handler(code);
}

std::vector<std::string> HeadlessApp::actions() const {
  std::lock_guard lock(mutex_);
  return actions_;
}

std::vector<EmittedEvent> HeadlessApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool HeadlessApp::visible(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto it = visible_.find(label);
  return it != visible_.end() && it->second;
}

std::optional<int> HeadlessApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

void HeadlessApp::on_exit(std::function<void(int)> handler) {
  std::lock_guard lock(mutex_);
  exit_handler_ = std::move(handler);
}

void HeadlessApp::set_monitors(std::vector<Monitor> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}

void HeadlessApp::fail(std::string operation, Error error) {
  std::lock_guard lock(mutex_);
  // The failure stays in force for every later matching call; setting the same operation again
  // replaces its error.
  failures_[std::move(operation)] = std::move(error);
}

std::optional<Error> HeadlessApp::failure(const std::string& operation) const {
  std::lock_guard lock(mutex_);
  const auto it = failures_.find(operation);
  if (it == failures_.end()) return std::nullopt;
  return it->second;
}

void HeadlessApp::minimize(std::string_view label) {
  std::lock_guard lock(mutex_);
  minimized_[std::string(label)] = true;
}

bool HeadlessApp::minimized(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto it = minimized_.find(label);
  return it != minimized_.end() && it->second;
}

PhysicalPosition HeadlessApp::position(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto it = positions_.find(label);
  return it == positions_.end() ? PhysicalPosition{} : it->second;
}

std::optional<Monitor> HeadlessApp::monitor_at(PhysicalPosition position) const {
  std::lock_guard lock(mutex_);
  for (const auto& m : monitors_) {
    // Widened to 64 bits before adding, so a monitor far out on the desktop cannot overflow the
    // sum.
    const std::int64_t right = std::int64_t{m.position.x} + m.size.width;
    const std::int64_t bottom = std::int64_t{m.position.y} + m.size.height;
    // The right and bottom edges are exclusive: on a monitor 1920 wide at x 0, 1919 is inside and
    // 1920 belongs to a neighbour starting there. Where monitors overlap, the first in the list
    // wins.
    if (position.x >= m.position.x && position.x < right && position.y >= m.position.y &&
        position.y < bottom)
      return m;
  }
  return std::nullopt;
}

void HeadlessApp::record(std::string action) {
  std::lock_guard lock(mutex_);
  actions_.push_back(std::move(action));
}

std::expected<void, Error> HeadlessApp::build_tray(const TrayLayout& tray_setup) {
  {
    std::lock_guard lock(mutex_);
    tray_ = tray_setup;
  }
  record("tray " + tray_setup.tooltip);
  return {};
}

std::expected<void, Error> HeadlessApp::notify(std::string_view title, std::string_view body) {
  record("notify " + std::string(title) + ": " + std::string(body));
  return {};
}

void HeadlessApp::pick_folder(FolderChosen done) {
  record("pick_folder");
  std::optional<std::string> folder;
  bool answers = true;
  {
    std::lock_guard lock(mutex_);
    folder = folder_choice_;
    answers = folder_dialog_answers_;
  }
  // Called on the caller's thread before pick_folder() returns, with the lock released. When the
  // dialog is set not to answer, `done` is dropped without a call.
  if (answers && done) done(std::move(folder));
}

void HeadlessApp::set_folder_dialog(std::optional<std::string> folder, bool answers) {
  std::lock_guard lock(mutex_);
  folder_choice_ = std::move(folder);
  folder_dialog_answers_ = answers;
}

std::expected<void, Error> HeadlessApp::open_url(std::string_view url) {
  // A refused address returns the check's own error and leaves no "open" entry.
  if (auto allowed = check_shell_open_url(url); !allowed) return allowed;
  record("open " + std::string(url));
  return {};
}

void HeadlessApp::set_window_event_handler(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  window_event_handler_ = std::move(handler);
}

void HeadlessApp::request_close(std::string_view label) {
  auto target = window(label);
  if (!target) return;
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = window_event_handler_;
  }
  WindowEvent event{WindowEvent::Kind::CloseRequested};
  // Runs unlocked while the window still exists, so the handler can hide it and set
  // close_prevented to keep it.
  if (handler) handler(*target, event);
  if (event.close_prevented) return;
  std::lock_guard lock(mutex_);
  windows_.erase(windows_.find(label));
  visible_.erase(visible_.find(label));
  // Appended directly because the lock is already held here; record() would try to take it again.
  actions_.push_back("destroy " + std::string(label));
}

std::optional<TrayLayout> HeadlessApp::tray() const {
  std::lock_guard lock(mutex_);
  return tray_;
}

void HeadlessApp::tray_icon_event(const TrayIconEvent& event) {
  // Works on a copy of the layout, so the callback runs without the lock and may even build a new
  // tray.
  const auto tray_setup = tray();
  if (tray_setup && tray_setup->on_icon_event) tray_setup->on_icon_event(*this, event);
}

void HeadlessApp::tray_menu_choose(std::string_view item_id) {
  const auto tray_setup = tray();
  if (tray_setup && tray_setup->on_menu_event) tray_setup->on_menu_event(*this, item_id);
}

int HeadlessApp::wait_for_exit() {
  std::unique_lock lock(mutex_);
  // The condition is tested before sleeping, so an exit() that came earlier, for example during
  // setup, returns at once; it also guards against spurious wake-ups.
  exited_.wait(lock, [&] { return exit_code_.has_value(); });
  return *exit_code_;
}

HeadlessApplication::HeadlessApplication(Builder builder, AppContext context)
    : builder_(std::move(builder)), context_(std::move(context)) {
  std::vector<std::string> labels;
  // Reads the member, because the `context` parameter has already been moved from.
  for (const auto& w : context_.windows) labels.push_back(w.label);
  app_ = HeadlessApp::create(std::move(labels));
  app_->set_window_event_handler(builder_.window_event_handler);
}

int HeadlessApplication::run() {
  // No windows to create and no other instance to look for: the setup step, then the wait.
  return run_desktop([] { return std::optional<int>(); },
                     [this]() -> std::expected<void, Error> {
                       // A builder without a setup step counts as a successful setup.
                       if (builder_.setup) return builder_.setup(app_);
                       return {};
                     },
                     [this] { return app_->wait_for_exit(); });
}

}  // namespace tovra::framework
