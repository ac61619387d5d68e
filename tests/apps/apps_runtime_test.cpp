#include "apps/apps_runtime.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "metrics/fake_machine.hpp"
#include "support/file_helpers.hpp"
#include "support/temp_env.hpp"

namespace tovra::apps {
namespace {

using metrics::testing_support::FakeMachine;
using metrics::testing_support::FakeProcess;

InstalledApp app(std::string name, std::string location) {
  InstalledApp a;
  a.name = std::move(name);
  a.install_location = std::move(location);
  return a;
}

platform::ProcessInfo process(std::uint32_t pid, std::optional<std::uint32_t> parent,
                              std::optional<std::string> exe, float cpu) {
  platform::ProcessInfo p;
  p.pid = pid;
  p.parent_pid = parent;
  if (exe) p.exe_path = *exe;
  p.cpu_usage = cpu;
  return p;
}

struct Expected {
  std::optional<double> current_mw;
  std::uint32_t count = 0;
};

TEST(AttributeAppUsage, ProcessesGoToTheDeepestInstallFolderOrTheirOwnersApp) {
  std::vector<InstalledApp> apps{
      app("Editor", "C:\\Apps\\Editor\\"),              // 0
      app("Foo", " c:\\program files\\foo "),           // 1
      app("Foo Bar", "C:\\Program Files\\Foo\\Bar//"),  // 2: nested in Foo
      app("Root", "C:\\"),                              // 3: too short to own anything
      app("Twin A", "D:\\Shared"),                      // 4
      app("Twin B", "d:\\shared\\"),                    // 5: same folder, later in the list
      app("Idle", "/opt/idle"),                         // 6: runs but draws nothing
      app("Absent", "C:\\Nowhere"),                     // 7
  };
  const std::vector<platform::ProcessInfo> table{
      process(1, std::nullopt, "C:\\Windows\\explorer.exe", 10),
      process(10, 1, "C:\\Apps\\Editor\\editor.exe", 20),
      process(11, 10, "C:\\Program Files\\nodejs\\node.exe", 40),  // helper: counts for Editor
      process(12, 11, "C:\\Windows\\System32\\conhost.exe", 0),    // helper of a helper
      process(20, 1, "C:\\Program Files\\Foo\\Bar\\x.exe", 10),
      process(21, 1, "C:\\PROGRAM FILES\\FOO\\foo.exe", 20),
      process(22, 1, "C:\\Program Files\\Foobar\\y.exe", 80),  // no separator after the key
      process(30, 1, "D:\\Shared\\s.exe", 4),
      process(40, 1, "/opt/idle/bin/idle", 0),
      process(50, std::nullopt, "C:\\Tools\\powershell.exe", 90),  // helper without an owner
      process(60, 1, std::nullopt, 90),                            // no executable known
      process(70, 1, "C:\\other.exe", 90),                         // outside every folder
  };
  AppUsageInputs in;
  in.processes = table;
  in.cpu_watts = 20;
  in.logical_processors = 2;
  attribute_app_usage(apps, in);

  // mW = usage ÷ 100 ÷ 2 processors × 20 W × 1000
  const Expected expected[] = {
      {6000.0, 3}, {2000.0, 1},       {1000.0, 1}, {std::nullopt, 0},
      {400.0, 1},  {std::nullopt, 0}, {0.0, 1},    {std::nullopt, 0},
  };
  for (std::size_t i = 0; i < apps.size(); ++i) {
    SCOPED_TRACE(apps[i].name);
    ASSERT_EQ(apps[i].current_mw.has_value(), expected[i].current_mw.has_value());
    if (expected[i].current_mw) {
      EXPECT_DOUBLE_EQ(*apps[i].current_mw, *expected[i].current_mw);
    }
    EXPECT_EQ(apps[i].running_pid_count, expected[i].count);
    EXPECT_EQ(apps[i].window_size_seconds, 0);
    EXPECT_EQ(apps[i].window_avg_mw, std::nullopt);
  }
}

TEST(AttributeAppUsage, AnAppNeverDrawsMoreThanTheWholeProcessor) {
  // Four busy threads on a four-processor machine read 400 %: the whole processor, not four.
  std::vector<InstalledApp> apps{app("Render", "/opt/render")};
  const std::vector<platform::ProcessInfo> table{process(5, 1, "/opt/render/render", 400)};
  for (const std::size_t processors : {std::size_t{4}, std::size_t{0}}) {
    AppUsageInputs in;
    in.processes = table;
    in.cpu_watts = 65;
    in.logical_processors = processors;
    attribute_app_usage(apps, in);
    // Without a processor count the usage stands as it is (as for one processor).
    EXPECT_DOUBLE_EQ(apps[0].current_mw.value(), processors == 4 ? 65000.0 : 260000.0);
  }
}

TEST(AttributeAppUsage, WindowFiguresComeFromTheHistoryOfTheAppsOwnProcesses) {
  std::vector<InstalledApp> apps{app("Editor", "/opt/editor"), app("Quiet", "/opt/quiet")};
  const std::vector<platform::ProcessInfo> table{
      process(1, std::nullopt, "/sbin/init", 0),
      process(10, 1, "/opt/editor/editor", 0),
      process(11, 10, "/usr/bin/node.exe", 0),  // a helper's own history counts for its owner
      process(20, 1, "/opt/quiet/quiet", 0),
  };
  AppUsageInputs in;
  in.processes = table;
  in.recent_cpu_seconds = {{10, 3.0}, {11, 1.5}, {1, 50.0}, {99, 7.0}};
  in.window_seconds = 30;
  in.cpu_watts = 10;
  in.logical_processors = 3;
  attribute_app_usage(apps, in);

  EXPECT_DOUBLE_EQ(apps[0].window_cpu_seconds, 4.5);
  // 4.5 CPU seconds ÷ 3 processors ÷ 30 s × 10 W × 1000
  EXPECT_DOUBLE_EQ(apps[0].window_avg_mw.value(), 500.0);
  EXPECT_EQ(apps[0].window_size_seconds, 30);
  // Running without CPU time in the window: the window is set, the average is not.
  EXPECT_EQ(apps[1].window_cpu_seconds, 0);
  EXPECT_EQ(apps[1].window_avg_mw, std::nullopt);
  EXPECT_EQ(apps[1].window_size_seconds, 30);
  EXPECT_EQ(apps[1].current_mw, 0.0);
}

// Lets the test change the machine during the measuring second.
class CallbackSleeper final : public core::Sleeper {
 public:
  explicit CallbackSleeper(std::function<void()> during) : during_(std::move(during)) {}
  void sleep_for(std::chrono::nanoseconds duration) override {
    slept.push_back(duration);
    during_();
  }
  std::vector<std::chrono::nanoseconds> slept;

 private:
  std::function<void()> during_;
};

TEST(ReadInstalledApps, ReturnsTheListUntouchedWithoutPowerOrInstallFolders) {
  testing::TempDir dir;
  FakeMachine machine(dir.path(), "Test CPU", 2);
  const std::vector<InstalledApp> with_folder{app("A", "/opt/a")};
  const std::vector<InstalledApp> without_folder{app("A", ""), app("B", "C:\\")};
  const struct {
    const std::vector<InstalledApp>* apps;
    double watts;
  } cases[] = {{&with_folder, 0}, {&with_folder, -1}, {&without_folder, 15}};
  for (const auto& c : cases) {
    CallbackSleeper sleeper([] {});
    EXPECT_EQ(read_installed_apps(*c.apps, c.watts, machine.source(), sleeper), *c.apps);
    EXPECT_TRUE(sleeper.slept.empty()) << "no measuring second without a use for it";
  }
}

TEST(ReadInstalledApps, MeasuresOneSecondOfTheMachinesProcesses) {
  testing::TempDir dir;
  FakeMachine machine(dir.path(), "Test CPU", 4);
  const auto put = [&](std::uint32_t pid, const std::string& exe) {
    machine.put(FakeProcess{.pid = pid, .name = "p" + std::to_string(pid)});
    return testing::make_symlink(exe, dir.path() / "proc" / std::to_string(pid) / "exe");
  };
  if (!put(100, "/opt/editor/editor")) GTEST_SKIP() << testing::kNoSymlinks;
  put(101, "/opt/editor/lib/helper");
  put(200, "/usr/bin/elsewhere");
  CallbackSleeper sleeper([&] {
    machine.advance_ticks(200, 200);  // 100 ticks of each of the four processors
    machine.add_use(100, 50);         // half of one processor
    machine.add_use(101, 10);
    machine.add_use(200, 100);
  });
  const auto apps =
      read_installed_apps({app("Editor", "/opt/editor")}, 20.0, machine.source(), sleeper);
  ASSERT_EQ(sleeper.slept, (std::vector<std::chrono::nanoseconds>{std::chrono::seconds(1)}));
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].running_pid_count, 2u);
  // 60 % of one processor ÷ 4 processors × 20 W
  EXPECT_NEAR(apps[0].current_mw.value(), 3000.0, 1e-6);
}

}  // namespace
}  // namespace tovra::apps
