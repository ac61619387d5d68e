#pragma once
// An application handle for framework tests that keeps the addresses it was asked to open (from
// any thread); an address containing "fail" is refused with "no browser". Everything else does
// nothing.
#include <mutex>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace tovra::testing {

class RecordingApp final : public framework::App {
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
  std::expected<void, framework::Error> open_url(std::string_view url) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(url);
    if (url.find("fail") != std::string_view::npos) return std::unexpected("no browser");
    return {};
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> opened_;
};

}  // namespace tovra::testing
