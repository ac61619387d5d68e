// Every command that reads one of the host's stored or system files answers at once whatever
// stands at that path: a FIFO (which a plain open waits on for ever), /dev/zero (which never
// ends) or a file far larger than any the host writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>

#include "core/clock.hpp"
#include "device/daily_snapshot.hpp"
#include "files/scan_test_support.hpp"
#include "platform/known_folders.hpp"
#include "platform/own_folders.hpp"
#include "record/agent_state_store.hpp"
#include "shell/invoke.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

namespace fs = std::filesystem;

enum class Kind { Fifo, DevZero, Oversize };

struct StoredFileCase {
  std::string command;
  std::string args;
  std::string file;  // which stored file is replaced
};

fs::path stored_file(const std::string& which, const testing::IsolatedFolders& folders) {
  if (which == "registry") return folders.data_home() / platform::kOwnFolderName / "registry.json";
  if (which == "agent record") return record::agent_state_path();
  if (which == "user dirs") return folders.config_home() / "user-dirs.dirs";
  if (which == "trash info") return folders.data_home() / "Trash" / "info" / "old.log.trashinfo";
  // today's snapshot
  return *device::snapshots_dir() / (core::clock().local_date() + ".json");
}

void replace(const fs::path& path, Kind kind) {
  fs::create_directories(path.parent_path());
  switch (kind) {
    case Kind::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
      break;
    case Kind::DevZero:
      fs::create_symlink("/dev/zero", path);
      break;
    case Kind::Oversize:
      std::ofstream(path).put('{');
      fs::resize_file(path, std::uint64_t{2} << 30);  // sparse: costs no disk
      break;
  }
}

// A reader still waiting on the FIFO (the fault this guards against) gets its end of file, so a
// failing test does not leave a thread blocked for ever.
void release_fifo(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
}

class StoredFilesCommands : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    // The scans' own time is the scanner's, not the host's reading: it answers at once here.
    if (const auto why = files::testing_support::PythonOnPath::missing()) GTEST_SKIP() << *why;
    python.emplace();
    python->fake("echo 'RESULT:[]'\n");
  }
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  std::optional<files::testing_support::PythonOnPath> python;
};

TEST_P(StoredFilesCommands, AnswerWithinFiveSeconds) {
  const StoredFileCase cases[] = {
      {"get_installed_apps", "{}", "registry"},
      {"uninstall_app", R"({"uninstallString":"setup.exe /x"})", "registry"},
      {"get_agent_state", "{}", "agent record"},
      {"save_agent_run",
       R"({"result":{"files":[],"startup":[],"processes":[],"system":{"cpu_temp_c":null,)"
       R"("ram_used_percent":1.0,"disk_used_percent":2.0,"battery_health_percent":null,)"
       R"("uptime_hours":3.0,"overall_health":"good","ram_band":"healthy","disk_band":"healthy",)"
       R"("uptime_band":"healthy"},"total_co2_savings_g":1.0,"total_energy_savings_kwh":0.5,)"
       R"("total_size_bytes":0,"scanned_at":"2026-12-14T10:00:00Z"}})",
       "agent record"},
      {"get_weekly_snapshots", "{}", "today's snapshot"},
      {"run_agent_scan", R"({"gridIntensityGCo2PerKwh":400})", "user dirs"},
      {"run_agent_scan", R"({"gridIntensityGCo2PerKwh":400})", "trash info"},
      {"run_agent_scan", R"({"gridIntensityGCo2PerKwh":400})", "registry"},
      {"quick_scan_files", "{}", "user dirs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " with " + c.file);
    const auto path = stored_file(c.file, folders);
    if (c.file == "trash info") {
      fs::create_directories(folders.data_home() / "Trash" / "files");
      std::ofstream(folders.data_home() / "Trash" / "files" / "old.log") << "x";
    }
    replace(path, GetParam());
    auto answer = testing::start_call(c.command, c.args);
    const bool answered = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (GetParam() == Kind::Fifo) release_fifo(path);
    EXPECT_TRUE(answered);
    if (answered) answer.get();
    std::error_code ec;
    fs::remove_all(path, ec);
    for (const auto& aside : fs::directory_iterator(path.parent_path(), ec))
      if (aside.path().filename().string().starts_with(path.filename().string() + ".bad-"))
        fs::remove_all(aside.path(), ec);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoredFilesCommands,
                         ::testing::Values(Kind::Fifo, Kind::DevZero, Kind::Oversize),
                         [](const auto& info) {
                           switch (info.param) {
                             case Kind::Fifo:
                               return "Fifo";
                             case Kind::DevZero:
                               return "DevZero";
                             case Kind::Oversize:
                               return "Oversize";
                           }
                           return "";
                         });

}  // namespace
}  // namespace tovra::shell
