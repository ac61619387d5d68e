// The Linux backend of child processes, exercised with the machine's own /bin/sh and /bin/cat.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "support/fake_tools.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::ScopedChildTimeLimit;
using testing::wait_until_ended;

ChildResult sh(const std::string& script, const ChildOptions& options = {},
               std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"-c", script, "sh"};
  args.insert(args.end(), extra.begin(), extra.end());
  return run_child("/bin/sh", args, options);
}

std::size_t open_fd_count() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// Children of this process that have ended but were never waited for.
int zombie_children() {
  const auto self = std::filesystem::read_symlink("/proc/self").string();
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto stat = testing::read_file(entry.path() / "stat");
    const auto paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) != 2) continue;
    if (std::to_string(ppid) == self && state == 'Z') ++zombies;
  }
  return zombies;
}

struct RunCase {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  ChildOptions options;
  bool started;
  std::optional<int> exit_code;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class RunChild : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunChild, ReportsWhatTheChildDid) {
  const auto& c = GetParam();
  const auto result = run_child(c.program, c.args, c.options);
  EXPECT_EQ(result.started, c.started);
  EXPECT_EQ(result.exit_code, c.exit_code);
  EXPECT_EQ(result.stdout_bytes, c.stdout_bytes);
  EXPECT_EQ(result.stderr_bytes, c.stderr_bytes);
  EXPECT_FALSE(result.timed_out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunChild,
    ::testing::Values(
        RunCase{"exit_code_and_stdout",
                "/bin/sh",
                {"-c", "printf 'a b\\n'; exit 3"},
                {},
                true,
                3,
                "a b\n",
                ""},
        RunCase{"stderr_discarded",
                "/bin/sh",
                {"-c", "echo out; echo err >&2"},
                {},
                true,
                0,
                "out\n",
                ""},
        RunCase{"stderr_captured_on_request",
                "/bin/sh",
                {"-c", "echo out; echo err >&2"},
                {.capture_stderr = true},
                true,
                0,
                "out\n",
                "err\n"},
        RunCase{"stdin_connected_to_nothing", "/bin/cat", {}, {}, true, 0, "", ""},
        RunCase{"stdin_text", "/bin/cat", {}, {.stdin_text = "one\ntwo"}, true, 0, "one\ntwo", ""},
        RunCase{"argument_vector_not_a_shell_line",
                "/usr/bin/printf",
                {"%s|", "a  b", "$HOME", "\"q\" 'r'", ";ls", "", "line\nbreak"},
                {},
                true,
                0,
                "a  b|$HOME|\"q\" 'r'|;ls||line\nbreak|",
                ""},
        RunCase{
            "missing_program", "/nonexistent/tovra-tool", {"x"}, {}, false, std::nullopt, "", ""},
        RunCase{"ended_by_a_signal",
                "/bin/sh",
                {"-c", "echo before; kill -9 $$"},
                {},
                true,
                std::nullopt,
                "before\n",
                ""}),
    [](const auto& info) { return info.param.name; });

TEST(RunChildLinux, MoreThanAPipeBufferFlowsBothWays) {
  std::string big;
  for (int i = 0; big.size() < (1u << 20); ++i) big += "line " + std::to_string(i) + "\n";
  const auto result = run_child("/bin/cat", {}, {.stdin_text = big});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stdout_bytes.size(), big.size());
  EXPECT_TRUE(result.stdout_bytes == big);
}

struct TimeLimitCase {
  std::string name;
  std::string script;  // prints the pid of a background sleeper first
};

void PrintTo(const TimeLimitCase& c, std::ostream* os) {
  *os << c.name;
}

class ChildTimeLimit : public ::testing::TestWithParam<TimeLimitCase> {};

TEST_P(ChildTimeLimit, EndsTheChildAndWhatItStarted) {
  ScopedChildTimeLimit limit(300ms);
  const auto start = Clock::now();
  const auto result = sh(GetParam().script);
  const auto elapsed = Clock::now() - start;

  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.exit_code, std::nullopt);
  EXPECT_LT(elapsed, 3s);
  const int sleeper = std::atoi(result.stdout_bytes.c_str());
  ASSERT_GT(sleeper, 0) << result.stdout_bytes;
  EXPECT_TRUE(wait_until_ended(sleeper));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildTimeLimit,
    ::testing::Values(
        // Still running at the limit, a grandchild holding the output pipe.
        TimeLimitCase{"child_and_grandchild_running", "sleep 30 & echo $!; wait"},
        // Exited at once, but the grandchild keeps the output open past the limit.
        TimeLimitCase{"grandchild_holding_the_output", "sleep 30 & echo $!"},
        // Output closed early, the child itself runs on.
        TimeLimitCase{"output_closed_child_running",
                      "sleep 30 >/dev/null & echo $!; exec >&-; wait"}),
    [](const auto& info) { return info.param.name; });

TEST(RunChildLinux, AChildsOwnLimitTakesThePlaceOfTheGuard) {
  ScopedChildTimeLimit limit(300ms);
  const auto longer = sh("sleep 0.8; echo done", {.time_limit = 5s});
  EXPECT_FALSE(longer.timed_out);
  EXPECT_EQ(longer.exit_code, 0);
  EXPECT_EQ(longer.stdout_bytes, "done\n");

  const ScopedChildTimeLimit generous(30s);
  const auto start = Clock::now();
  const auto shorter = sh("sleep 30 & echo $!; wait", {.time_limit = 300ms});
  EXPECT_TRUE(shorter.timed_out);
  EXPECT_LT(Clock::now() - start, 3s);
  const int sleeper = std::atoi(shorter.stdout_bytes.c_str());
  ASSERT_GT(sleeper, 0) << shorter.stdout_bytes;
  EXPECT_TRUE(wait_until_ended(sleeper));
}

TEST(RunChildLinux, ManyThreadsLeakNoDescriptorsAndLeaveNoZombies) {
  const auto fds_before = open_fd_count();
  constexpr int kThreads = 6;
  constexpr int kRuns = 8;
  std::vector<std::string> failures(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &failures] {
        for (int i = 0; i < kRuns; ++i) {
          const auto token = std::to_string(t) + "-" + std::to_string(i);
          // The child lists its own open descriptors (3 is the listing's own directory handle):
          // pipes of concurrent spawns and whatever this process inherited must not reach it.
          const auto result = sh("echo \"$1\"; cd /proc/self/fd && echo *", {}, {token});
          if (result.stdout_bytes != token + "\n0 1 2 3\n" || result.exit_code != 0) {
            failures[t] = result.stdout_bytes;
          }
        }
      });
    }
  }
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
  {
    ScopedChildTimeLimit limit(100ms);
    EXPECT_TRUE(sh("sleep 5").timed_out);
  }
  EXPECT_FALSE(run_child("/nonexistent/tovra-tool", {}).started);
  EXPECT_EQ(open_fd_count(), fds_before);
  EXPECT_EQ(zombie_children(), 0);
}

void ignore_signal(int) {}

TEST(RunChildLinux, SurvivesSignalsInterruptingTheWait) {
  struct sigaction action {};
  action.sa_handler = ignore_signal;  // no SA_RESTART: every blocking call sees EINTR
  struct sigaction old_action {};
  ASSERT_EQ(::sigaction(SIGALRM, &action, &old_action), 0);
  itimerval every_ms{{0, 1000}, {0, 1000}};
  itimerval old_timer{};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every_ms, &old_timer), 0);

  const auto result = sh("sleep 0.3; echo done");

  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &old_action, nullptr);
  ::setitimer(ITIMER_REAL, &old_timer, nullptr);
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stdout_bytes, "done\n");
}

}  // namespace
}  // namespace tovra::platform

namespace tovra::platform {
namespace {

TEST(SearchPath, OnlyAbsoluteFoldersOfPathAreLookedAt) {
  testing::TempDir dir;
  const auto make_program = [](const std::filesystem::path& path) {
    testing::write_file(path, "#!/bin/sh\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  };
  make_program(dir / "first" / "tovra-probe");
  make_program(dir / "second" / "tovra-probe");
  testing::write_file(dir / "plain" / "tovra-probe", "not executable");
  const struct {
    std::string path_variable;
    std::string found;  // relative to the temp folder; empty: not found
  } cases[] = {
      {(dir / "first").string() + ":" + (dir / "second").string(), "first/tovra-probe"},
      {(dir / "plain").string() + ":" + (dir / "second").string(), "second/tovra-probe"},
      // Empty and relative entries would let the working folder choose the program.
      {"::first:second:.", ""},
      {"", ""},
  };
  // From inside the temp folder, so that relative entries would name real programs.
  const auto previous_folder = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  for (const auto& c : cases) {
    testing::ScopedEnv env;
    env.set("PATH", c.path_variable);
    const auto found = find_on_search_path("tovra-probe");
    if (c.found.empty()) {
      ASSERT_FALSE(found) << c.path_variable;
      EXPECT_EQ(found.error(), "No such file or directory");
    } else {
      ASSERT_TRUE(found) << c.path_variable;
      EXPECT_EQ(*found, dir / c.found);
    }
  }
  EXPECT_FALSE(find_on_search_path("first/tovra-probe"));
  std::filesystem::current_path(previous_folder);
}

TEST(StartChildLinux, ATimedChildEndsAtTheLimitAnUntimedOneRunsToItsEnd) {
  ScopedChildTimeLimit limit(300ms);
  // Writes its id at once and "done" only after the limit has passed.
  const std::string script = "echo $$ > \"$1/pid\"; sleep 1; echo done > \"$1/done\"";
  const struct {
    ChildLimit limit;
    bool finishes;
  } cases[] = {{ChildLimit::Timed, false}, {ChildLimit::Untimed, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finishes ? "untimed" : "timed");
    testing::TempDir dir;
    const std::vector<std::string> args{"-c", script, "sh", dir.path().string()};
    ASSERT_TRUE(start_child("/bin/sh", args, c.limit));
    int pid = 0;
    for (const auto until = Clock::now() + 3s; pid <= 0 && Clock::now() < until;) {
      std::this_thread::sleep_for(10ms);
      pid = std::atoi(testing::read_file(dir / "pid").c_str());
    }
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(wait_until_ended(pid));
    // Reaped in the background either way.
    for (const auto until = Clock::now() + 2s; zombie_children() > 0 && Clock::now() < until;)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(zombie_children(), 0);
    EXPECT_EQ(std::filesystem::exists(dir / "done"), c.finishes);
  }

  const auto missing = start_child("/nonexistent/tovra-tool", {}, ChildLimit::Untimed);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(RunningChildLinux, StreamsOutputAndEndsItsGroupOnRequest) {
  const std::vector<std::string> args{"-c",
                                      "read line; echo \"got $line\"; sleep 30 & echo $!; wait"};
  auto child = RunningChild::start("/bin/sh", args, "input\n");
  ASSERT_TRUE(child) << child.error().text;
  std::string out;
  for (const auto until = Clock::now() + 5s;
       Clock::now() < until && std::count(out.begin(), out.end(), '\n') < 2;)
    child->read_some(out, 100ms);
  ASSERT_EQ(out.substr(0, 10), "got input\n");
  const int sleeper = std::atoi(out.c_str() + 10);
  ASSERT_GT(sleeper, 0);
  EXPECT_EQ(child->read_some(out, 50ms), RunningChild::Output::Quiet);

  end_process_tree(child->id());
  while (child->read_some(out, 1000ms) != RunningChild::Output::End) {
  }
  const auto status = child->wait();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, std::nullopt);
  EXPECT_TRUE(wait_until_ended(sleeper));

  const auto missing = RunningChild::start("/nonexistent/tovra-tool", {}, "");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().no_output_pipe);
  EXPECT_EQ(missing.error().text, "No such file or directory");
}

TEST(RunningChildLinux, AChildLeftRunningIsEndedWhenTheObjectGoes) {
  int pid = 0;
  {
    const std::vector<std::string> args{"-c", "sleep 30"};
    auto child = RunningChild::start("/bin/sh", args, "");
    ASSERT_TRUE(child);
    pid = static_cast<int>(child->id());
  }
  EXPECT_TRUE(wait_until_ended(pid));
  EXPECT_EQ(zombie_children(), 0);
}

}  // namespace
}  // namespace tovra::platform
