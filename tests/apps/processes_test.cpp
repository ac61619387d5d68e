#include "apps/processes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "metrics/fake_machine.hpp"
#include "platform/child_process.hpp"
#include "platform/powershell_text.hpp"
#include "platform/this_process.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::apps {
namespace {

using metrics::testing_support::FakeMachine;
using metrics::testing_support::FakeProcess;

platform::ProcessInfo proc(std::uint32_t pid, std::uint64_t memory, float cpu = 0) {
  platform::ProcessInfo p;
  p.pid = pid;
  p.name = "p" + std::to_string(pid) + ".exe";
  p.memory_bytes = memory;
  p.cpu_usage = cpu;
  return p;
}

json::Value parse(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

TEST(LiveProcessList, RowsRoundHalfAwayFromZeroWithKeysInOrder) {
  auto p = proc(7, 1572864, 12.34f);
  p.name = "chrome.exe";
  p.disk_read_bytes = 10;
  p.disk_written_bytes = 20;
  p.run_time_seconds = 99;
  p.status = "Sleep";
  EXPECT_EQ(live_process_list_json(std::array{p}),
            R"([{"cpu_percent":12.3,"disk_read_bytes":10,"disk_write_bytes":20,"memory_mb":1.5,)"
            R"("name":"chrome.exe","pid":7,"run_time_seconds":99,"status":"Sleep"}])");

  const struct {
    float cpu;
    std::uint64_t memory;
    double cpu_shown;
    double memory_shown;
  } cases[] = {
      {12.36f, 1100000, 12.4, 1.0}, {0.25f, 0, 0.3, 0.0}, {250.04f, 1048576 * 3, 250.0, 3.0}};
  for (const auto& c : cases) {
    const auto rows = parse(live_process_list_json(std::array{proc(1, c.memory, c.cpu)}));
    EXPECT_DOUBLE_EQ(rows.items()[0].find("cpu_percent")->as_double(), c.cpu_shown) << c.cpu;
    EXPECT_DOUBLE_EQ(rows.items()[0].find("memory_mb")->as_double(), c.memory_shown);
  }
}

std::vector<std::uint64_t> pids_of(const std::string& text) {
  std::vector<std::uint64_t> pids;
  const auto list = parse(text);  // the loop must not range over a temporary's items
  for (const auto& row : list.items()) pids.push_back(row.find("pid")->as_uint());
  return pids;
}

TEST(LiveProcessList, TheFiftyLargestByMemoryFirstInAStableOrder) {
  // Ids 1..60 with memory rising in steps of 1 MB, except 100 and 101: equal to the largest.
  std::vector<platform::ProcessInfo> table;
  for (std::uint32_t pid = 1; pid <= 60; ++pid) table.push_back(proc(pid, pid * 1048576ull));
  table.insert(table.begin(), proc(100, 60 * 1048576ull));
  table.push_back(proc(101, 60 * 1048576ull));
  const auto pids = pids_of(live_process_list_json(table));
  ASSERT_EQ(pids.size(), 50u);
  EXPECT_EQ(std::vector<std::uint64_t>(pids.begin(), pids.begin() + 4),
            (std::vector<std::uint64_t>{100, 60, 101, 59}));
  EXPECT_EQ(pids.back(), 13u);

  for (const std::size_t count : {std::size_t{3}, std::size_t{50}}) {
    const std::vector<platform::ProcessInfo> few(table.begin() + 1, table.begin() + 1 + count);
    EXPECT_EQ(pids_of(live_process_list_json(few)).size(), count);
  }
  EXPECT_EQ(live_process_list_json({}), "[]");
}

class OneSleep final : public core::Sleeper {
 public:
  explicit OneSleep(std::function<void()> during) : during_(std::move(during)) {}
  void sleep_for(std::chrono::nanoseconds duration) override {
    slept += duration;
    during_();
  }
  std::chrono::nanoseconds slept{};

 private:
  std::function<void()> during_;
};

TEST(LiveProcessList, MeasuresHalfASecondBetweenTwoRefreshes) {
  testing::TempDir dir;
  FakeMachine machine(dir.path(), "Test CPU", 2);
  machine.put(FakeProcess{.pid = 10, .name = "busy", .memory_bytes = 8 << 20});
  machine.put(FakeProcess{.pid = 11, .name = "ending", .memory_bytes = 4 << 20});
  OneSleep sleeper([&] {
    machine.advance_ticks(50, 50);  // 50 ticks of each processor
    machine.add_use(10, 75, 4096, 512);
    machine.remove(11);
  });
  const auto rows = parse(read_live_processes(machine.source(), sleeper));
  EXPECT_EQ(sleeper.slept, std::chrono::milliseconds(500));
  ASSERT_EQ(rows.items().size(), 1u);
  const auto& row = rows.items()[0];
  EXPECT_EQ(row.find("name")->as_string(), "busy");
  EXPECT_DOUBLE_EQ(row.find("cpu_percent")->as_double(), 150.0);  // one and a half processors
  EXPECT_EQ(row.find("disk_read_bytes")->as_uint(), 4096u);
  EXPECT_EQ(row.find("disk_write_bytes")->as_uint(), 512u);
  EXPECT_EQ(row.find("status")->as_string(), "Sleep");
}

TEST(DetailedProcessList, AddsDisplayNameAndSafetyAndAlwaysAnswersAnArray) {
  const struct {
    const char* output;
    const char* answer;
  } cases[] = {
      {"", "[]"},
      {"Get-Process : Access denied", "Get-Process : Access denied"},
      {R"({"Name":"Code","Id":4,"ProductName":"  Visual Studio Code  ","Path":"C:\\Code\\Code.exe"})",
       R"([{"DisplayName":"Visual Studio Code","Id":4,"Name":"Code","Path":"C:\\Code\\Code.exe",)"
       R"("ProductName":"  Visual Studio Code  ","Safety":""}])"},
      {R"([{"Name":"svchost","Id":8,"ProductName":" ","Path":"C:\\Windows\\System32\\svchost.exe",)"
       R"("DisplayName":"old"},{"Name":"OneDrive","Id":9,"ProductName":null,"Path":null},7])",
       R"([{"DisplayName":"Windows Service Host","Id":8,"Name":"svchost","Path":"C:\\Windows\\System32\\)"
       R"(svchost.exe","ProductName":" ","Safety":"Mandatory"},{"DisplayName":"OneDrive","Id":9,)"
       R"("Name":"OneDrive","Path":null,"ProductName":null,"Safety":"Review"},7])"},
  };
  for (const auto& c : cases) {
    const auto answer = rewrite_detailed_processes(c.output);
    ASSERT_TRUE(answer) << c.output;
    EXPECT_EQ(*answer, c.answer);
  }
}

testing::FakeRule rule(std::optional<std::string> match, std::optional<std::string> out,
                       std::optional<std::string> err = std::nullopt, int exit_code = 0) {
  testing::FakeRule r;
  r.match = std::move(match);
  r.stdout_text = std::move(out);
  r.stderr_text = std::move(err);
  r.exit_code = exit_code;
  return r;
}

struct ProcessCommands : ::testing::Test {
  testing::FakeTools tools;
};

TEST_F(ProcessCommands, TheScriptsRunAsPowerShellCommandsAndTheirOutputIsPassedOn) {
  tools.install("powershell", {rule("WorkingSet64 -gt 10MB", "  \n"),
                               rule("Select-Object -First 30", " not json {\n", std::nullopt, 1)});
  EXPECT_EQ(read_detailed_processes(), "[]");
  EXPECT_EQ(read_running_processes(), "not json {");
  const auto calls = tools.calls("powershell");
  ASSERT_EQ(calls.size(), 2u);
  // No profile runs first: anything it printed would come before the JSON.
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{
                               "-NoProfile", "-NonInteractive", "-Command",
                               platform::powershell_utf8_script(detailed_processes_script())}));
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{
                               "-NoProfile", "-NonInteractive", "-Command",
                               platform::powershell_utf8_script(running_processes_script())}));
}

TEST(ProcessCommandsWithoutTools, AProgramThatCannotStartIsTheError) {
  testing::FakeTools tools;  // an empty tools folder
  const auto detailed = read_detailed_processes();
  ASSERT_FALSE(detailed);
  EXPECT_TRUE(detailed.error().starts_with("Failed to get detailed processes: "))
      << detailed.error();
  const auto running = read_running_processes();
  ASSERT_FALSE(running);
  EXPECT_TRUE(running.error().starts_with("Failed to get processes: ")) << running.error();
  remember_listed_pids(ProcessListing::Live, {4242});
  const auto killed = terminate_process(4242);
  ASSERT_FALSE(killed);
  EXPECT_TRUE(killed.error().starts_with("Failed to run taskkill: ")) << killed.error();
}

// A child of this test that sleeps until the test ends it.
struct SleepingChild {
  testing::TempDir dir;
  std::optional<platform::RunningChild> running;
  std::uint32_t pid = 0;
  SleepingChild() {
    const auto sleep = testing::FakeTools::install_program(dir / "sleep", {{.sleep_seconds = 30}});
    auto started = platform::RunningChild::start(sleep, {}, "");
    EXPECT_TRUE(started) << started.error().text;
    if (!started) return;
    pid = started->id();
    running.emplace(std::move(*started));
  }
  ~SleepingChild() {
    if (running) {
      running->end_tree();
      (void)running->wait();
    }
  }
};

TEST_F(ProcessCommands, EndsOnlyListedProcessesOtherThanItsOwnThroughTaskkill) {
  SleepingChild child;  // started under this process, as the webview's processes are
  const auto pid = static_cast<std::uint32_t>(child.pid);
  const auto self = platform::current_process_id();
  const std::uint32_t other = 999990;  // no process of ours
  tools.install("taskkill", {rule("/PID 999999", std::nullopt, "ERROR: process not found\n", 128),
                             rule("/F /PID", std::nullopt)});
  // The detailed script lists the child and this process too; neither is offered for ending.
  tools.install(
      "powershell",
      {rule(std::nullopt, R"([{"Name":"sleep","Id":)" + std::to_string(pid) +
                              R"(},{"Name":"self","Id":)" + std::to_string(self) +
                              R"(},{"Name":"other","Id":999990},{"Name":"gone","Id":999999}])")});
  const auto listed = read_detailed_processes();
  ASSERT_TRUE(listed);
  const auto rows = parse(*listed);
  std::vector<std::uint64_t> ids;
  for (const auto& row : rows.items()) ids.push_back(row.find("Id")->as_uint());
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{other, 999999}));
  remember_listed_pids(ProcessListing::Live, {});
  remember_listed_pids(ProcessListing::Running, {});

  const auto own = terminate_process(self);
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error(),
            "Failed to kill process " + std::to_string(self) + ": Tovra does not end itself");
  const auto own_child = terminate_process(pid);
  ASSERT_FALSE(own_child);
  EXPECT_EQ(own_child.error(),
            "Failed to kill process " + std::to_string(pid) + ": not in the latest process list");
  EXPECT_FALSE(tools.was_called("taskkill"));
  EXPECT_FALSE(testing::process_has_ended(child.pid));

  EXPECT_EQ(terminate_process(other), "Process 999990 terminated successfully");
  const auto gone = terminate_process(999999);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Failed to kill process 999999: ERROR: process not found");

  const auto calls = tools.calls("taskkill");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"/F", "/PID", "999990"}));

  // A newer detailed list without it takes away the right to end it.
  tools.install("powershell", {rule(std::nullopt, "[]")});
  ASSERT_TRUE(read_detailed_processes());
  EXPECT_FALSE(terminate_process(other));
}

// The host, the webview's processes under it however deep, and nothing that merely inherited a
// reused parent id.
TEST(OwnProcesses, AreTheProgramAndEverythingStartedUnderIt) {
  const auto row = [](std::uint32_t pid, std::optional<std::uint32_t> parent, std::uint64_t age) {
    auto p = proc(pid, 100 * 1048576ull);
    p.parent_pid = parent;
    p.run_time_seconds = age;
    return p;
  };
  const std::vector<platform::ProcessInfo> table = {
      row(1, std::nullopt, 9000), row(500, 1, 600),   row(501, 500, 590), row(502, 501, 590),
      row(503, 1, 100),           row(504, 500, 700), row(505, 504, 10)};
  EXPECT_EQ(own_process_ids(table, 500), (ProcessIds{500, 501, 502}));
  EXPECT_EQ(pids_of(live_process_list_json(table, 500)),
            (std::vector<std::uint64_t>{1, 503, 504, 505}));

  // The detailed script's rows of our processes are left out as well.
  const auto answer = rewrite_detailed_processes(
      R"([{"Name":"WebKitWebProcess","Id":501},{"Name":"x","Id":503}])", ProcessIds{500, 501});
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, R"([{"DisplayName":"x","Id":503,"Name":"x","Safety":""}])");
}

}  // namespace
}  // namespace tovra::apps
