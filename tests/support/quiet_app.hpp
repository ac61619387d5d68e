#pragma once
// An application handle for tests that does nothing: no windows, events and notifications go
// nowhere, every request succeeds. A test's own stand-in overrides only what it watches.
#include "framework/app.hpp"

namespace tovra::testing {

class QuietApp : public framework::App {
 public:
  std::shared_ptr<framework::Window> window(std::string_view) override { return nullptr; }
  std::expected<void, framework::Error> emit_all(std::string_view, const json::Ordered&) override {
    return {};
  }
  void exit(int) override {}
  std::expected<void, framework::Error> build_tray(const framework::TrayLayout&) override {
    return {};
  }
  std::expected<void, framework::Error> notify(std::string_view, std::string_view) override {
    return {};
  }
  void pick_folder(FolderChosen) override {}
  std::expected<void, framework::Error> open_url(std::string_view) override { return {}; }
};

}  // namespace tovra::testing
