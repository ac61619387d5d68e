#include "framework/headless/headless_app.hpp"

namespace tovra::framework {

std::expected<void, Error> HeadlessWindow::show() {
  {
    std::lock_guard lock(app_.mutex_);
    app_.visible_[label_] = true;
  }
  app_.record("show " + label_);
  return {};
}

std::expected<void, Error> HeadlessWindow::hide() {
  {
    std::lock_guard lock(app_.mutex_);
    app_.visible_[label_] = false;
  }
  app_.record("hide " + label_);
  return {};
}

std::expected<void, Error> HeadlessWindow::set_focus() {
  app_.record("focus " + label_);
  return {};
}

std::expected<bool, Error> HeadlessWindow::is_visible() const {
  return app_.visible(label_);
}

std::expected<void, Error> HeadlessWindow::emit(std::string_view event,
                                                const json::Ordered& payload) {
  std::lock_guard lock(app_.mutex_);
  app_.events_.push_back({label_, std::string(event), json::dump_compact(payload)});
  return {};
}

std::shared_ptr<HeadlessApp> HeadlessApp::create(std::vector<std::string> labels) {
  auto app = std::make_shared<HeadlessApp>();
  for (auto& label : labels) {
    app->visible_[label] = false;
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
  std::lock_guard lock(mutex_);
  events_.push_back({"*", std::string(event), json::dump_compact(payload)});
  return {};
}

void HeadlessApp::exit(int code) {
  std::function<void(int)> handler;
  {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
    handler = exit_handler_;
  }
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

void HeadlessApp::record(std::string action) {
  std::lock_guard lock(mutex_);
  actions_.push_back(std::move(action));
}

}  // namespace tovra::framework
