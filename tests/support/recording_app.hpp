#pragma once
// An application handle for framework tests that keeps the addresses it was asked to open (from
// any thread); an address containing "fail" is refused with "no browser". Everything else does
// nothing.
#include <mutex>
#include <string>
#include <vector>

#include "support/quiet_app.hpp"

namespace tovra::testing {

class RecordingApp final : public QuietApp {
 public:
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
