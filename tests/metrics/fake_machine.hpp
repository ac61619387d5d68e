#pragma once
// A machine written as a small /proc tree that a test changes between two refreshes: processor
// tick counters, memory, mounts and processes with their CPU ticks, memory and disk bytes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/clock.hpp"
#include "metrics/sampler_test_support.hpp"
#include "platform/system_info.hpp"
#include "support/temp_env.hpp"

namespace tovra::metrics::testing_support {

struct FakeProcess {
  std::uint32_t pid = 0;
  std::string name;
  std::uint64_t cpu_ticks = 0;     // user time in clock ticks, cumulative
  std::uint64_t memory_bytes = 0;  // written as whole pages
  std::uint64_t read_bytes = 0;    // cumulative
  std::uint64_t written_bytes = 0;
  std::uint64_t start_ticks = 100;  // another value for the same id is another process
  std::uint32_t parent_pid = 1;
};

class FakeMachine {
 public:
  FakeMachine(const std::filesystem::path& root, std::string brand, unsigned processors)
      : root_(root), brand_(std::move(brand)), processors_(processors) {
    std::filesystem::create_directories(root_ / "proc");
    testing::write_file(root_ / "proc/uptime", "12345.67 40000.12\n");
    write_cpuinfo();
    write_ticks();
    set_memory(16ull << 30, 8ull << 30);
    set_mounts("");
  }

  platform::SystemInfoSource source() const { return platform::SystemInfoSource(root_); }
  unsigned processors() const { return processors_; }

  // Adds busy and idle ticks to the machine's totals, spread evenly over the processors.
  void advance_ticks(std::uint64_t busy, std::uint64_t idle) {
    busy_ += busy;
    idle_ += idle;
    write_ticks();
  }

  void set_memory(std::uint64_t total_bytes, std::uint64_t available_bytes) {
    testing::write_file(root_ / "proc/meminfo", "MemTotal: " + std::to_string(total_bytes / 1024) +
                                                    " kB\nMemFree: 1024 kB\nMemAvailable: " +
                                                    std::to_string(available_bytes / 1024) +
                                                    " kB\n");
  }

  void set_mounts(const std::string& text) { testing::write_file(root_ / "proc/mounts", text); }

  void put(const FakeProcess& p) {
    processes_[p.pid] = p;
    const auto dir = root_ / "proc" / std::to_string(p.pid);
    std::filesystem::create_directories(dir);
    const std::uint64_t pages = p.memory_bytes / page_size();
    testing::write_file(dir / "stat", std::to_string(p.pid) + " (" + p.name + ") S " +
                                          std::to_string(p.parent_pid) + " 1 1 0 -1 0 0 0 0 0 " +
                                          std::to_string(p.cpu_ticks) + " 0 0 0 20 0 1 0 " +
                                          std::to_string(p.start_ticks) + " 0 " +
                                          std::to_string(pages) + " 0 0 0\n");
    testing::write_file(dir / "io", "read_bytes: " + std::to_string(p.read_bytes) +
                                        "\nwrite_bytes: " + std::to_string(p.written_bytes) + "\n");
  }

  FakeProcess& process(std::uint32_t pid) { return processes_.at(pid); }

  // Adds CPU ticks and disk bytes to a listed process.
  void add_use(std::uint32_t pid, std::uint64_t ticks, std::uint64_t read = 0,
               std::uint64_t written = 0) {
    FakeProcess p = processes_.at(pid);
    p.cpu_ticks += ticks;
    p.read_bytes += read;
    p.written_bytes += written;
    put(p);
  }

  void remove(std::uint32_t pid) {
    processes_.erase(pid);
    std::filesystem::remove_all(root_ / "proc" / std::to_string(pid));
  }

  // The size of a memory page as the system-information service counts it.
  static std::uint64_t page_size() {
    static const std::uint64_t size = [] {
      testing::TempDir dir;
      std::filesystem::create_directories(dir.path() / "proc/1");
      testing::write_file(dir.path() / "proc/1/stat",
                          "1 (x) S 0 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 1 0 1 0 0 0\n");
      platform::SystemInfo info{platform::SystemInfoSource(dir.path())};
      info.refresh_processes();
      return info.processes().empty() ? 4096 : info.processes().front().memory_bytes;
    }();
    return size;
  }

 private:
  void write_cpuinfo() {
    std::string text;
    for (unsigned i = 0; i < processors_; ++i)
      text += "processor\t: " + std::to_string(i) + "\nmodel name\t: " + brand_ + "\n\n";
    testing::write_file(root_ / "proc/cpuinfo", text);
  }

  void write_ticks() {
    auto line = [](const std::string& name, std::uint64_t busy, std::uint64_t idle) {
      return name + " " + std::to_string(busy) + " 0 0 " + std::to_string(idle) + " 0 0 0 0 0 0\n";
    };
    std::string text = line("cpu ", busy_, idle_);
    for (unsigned i = 0; i < processors_; ++i)
      text += line("cpu" + std::to_string(i), busy_ / processors_, idle_ / processors_);
    testing::write_file(root_ / "proc/stat", text);
  }

  std::filesystem::path root_;
  std::string brand_;
  unsigned processors_;
  std::uint64_t busy_ = 1000;
  std::uint64_t idle_ = 9000;
  std::map<std::uint32_t, FakeProcess> processes_;
};

// Advances the fake clock by each sleep after letting the test change the machine; the sleep
// number `stop_at` ends the loop.
class MachineSleeper final : public core::Sleeper {
 public:
  MachineSleeper(core::FakeClock& clock, int stop_at, std::function<void(int)> before_wake)
      : clock_(clock), stop_at_(stop_at), before_wake_(std::move(before_wake)) {}
  void sleep_for(std::chrono::nanoseconds duration) override {
    sleeps.push_back(duration);
    const int n = static_cast<int>(sleeps.size());
    if (n >= stop_at_) throw StopLoop();
    before_wake_(n);
    clock_.advance(duration);
  }
  std::vector<std::chrono::nanoseconds> sleeps;

 private:
  core::FakeClock& clock_;
  int stop_at_;
  std::function<void(int)> before_wake_;
};

}  // namespace tovra::metrics::testing_support
