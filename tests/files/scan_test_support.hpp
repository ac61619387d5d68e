#pragma once
// Shared by the scan tests: a folder of fake "python3" programs put first and alone on PATH, the
// machine's own Python under that name for the real scanner, and progress events collected.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/scan_runner.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::files::testing_support {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The folder of the scanner package in the source tree.
inline fs::path package_dir() {
  return fs::path(TOVRA_SOURCE_DIR) / "python";
}

// Writes `content` to `path` and dates it two days back: a temporary file the scan may offer.
inline void write_settled_file(const fs::path& path, const std::string& content) {
  testing::write_file(path, content);
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(48));
}

// PATH names only a folder of our own for the life of the object.
class PythonOnPath {
 public:
  // Why the scanner cannot run here: the fake interpreter is a /bin/sh script and the real one is
  // the machine's /usr/bin/python3, Unix programs both, which a system without Unix paths (wine,
  // which has no Windows Python either) cannot start.
  static std::optional<std::string> missing() {
    std::error_code ec;
    const fs::path shell = "/bin/sh", python = "/usr/bin/python3";
    if (shell.is_absolute() && fs::exists(shell, ec) && fs::exists(python, ec)) return std::nullopt;
    return "no Unix /bin/sh and /usr/bin/python3 to stand in for the scanner's interpreter";
  }
  PythonOnPath() {
    fs::create_directories(bin());
    env_.set("PATH", bin().string());
  }
  const fs::path& root() const { return dir_.path(); }
  fs::path bin() const { return dir_.path() / "bin"; }
  // "python3" is a shell script with `body`; it can write next to itself in root().
  void fake(const std::string& body) {
    const auto program = bin() / "python3";
    fs::remove(program);
    testing::write_file(program,
                        "#!/bin/sh\nPATH=/usr/bin:/bin\nhere=" + root().string() + "\n" + body);
    fs::permissions(program, fs::perms::owner_all);
  }
  // "python3" is the machine's own interpreter.
  void real() {
    fs::remove(bin() / "python3");
    fs::create_symlink("/usr/bin/python3", bin() / "python3");
  }

 private:
  testing::TempDir dir_;
  testing::ScopedEnv env_;
};

class ScopedScannerTimeLimit {
 public:
  explicit ScopedScannerTimeLimit(std::chrono::milliseconds limit)
      : previous_(scanner_time_limit()) {
    set_scanner_time_limit(limit);
  }
  ~ScopedScannerTimeLimit() { set_scanner_time_limit(previous_); }
  ScopedScannerTimeLimit(const ScopedScannerTimeLimit&) = delete;
  ScopedScannerTimeLimit& operator=(const ScopedScannerTimeLimit&) = delete;

 private:
  std::chrono::milliseconds previous_;
};

class Events {
 public:
  ProgressSink sink() {
    return [this](const ScanProgress& p) {
      std::lock_guard lock(mutex_);
      events_.push_back(p);
    };
  }
  std::vector<ScanProgress> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : all()) out.push_back(e.message);
    return out;
  }
  // Waits up to 10 s for a message; false when it never came.
  bool wait_for(const std::string& message) const {
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
      for (const auto& m : messages())
        if (m == message) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ScanProgress> events_;
};

// The pid a fake wrote into `file`, waiting up to 10 s for it to appear.
inline int read_pid(const fs::path& file) {
  for (const auto until = std::chrono::steady_clock::now() + 10s;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
    const auto text = testing::read_file(file);
    if (!text.empty() && text.back() == '\n') return std::stoi(text);
  }
  return 0;
}

inline bool ended_within(int pid, std::chrono::milliseconds limit) {
  for (const auto until = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
    if (testing::process_has_ended(pid)) return true;
  }
  return testing::process_has_ended(pid);
}

}  // namespace tovra::files::testing_support
