// The Windows backend of child processes, exercised with the fake program (tests/fakes/windows).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/utf8_path.hpp"
#include "support/fake_tools.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::wait_until_ended;

// One rule makes the fake program copy its input to the output, then add its own text, so a single
// run covers arguments, input, both streams and the exit code.
TEST(RunChildWindows, PassesArgumentsAndInputAndKeepsBothStreamsAndTheExitCode) {
  testing::FakeTools tools;
  const auto tool = tools.install(
      "tool", {{.stdout_text = "out", .stderr_text = "err", .exit_code = 3, .echo_stdin = true}});
  // Windows hands a child one command line, not a list. An empty argument, spaces, quotes, a
  // trailing backslash and a letter outside ASCII each get lost or split if the quoting is wrong.
  const std::vector<std::string> args{"", "two words", "say \"hi\"", "C:\\dir\\", "caf\u00e9"};
  // 196625 bytes. The child echoes while it still reads, so a parent that wrote everything before
  // reading anything could block together with the child, each on a full pipe.
  const std::string big(3 * 65536 + 17, 'x');

  const auto captured = run_child(tool, args, {.stdin_text = big, .capture_stderr = true});
  EXPECT_TRUE(captured.started);
  EXPECT_FALSE(captured.timed_out);
  EXPECT_EQ(captured.exit_code, 3);
  // Compared inside EXPECT_TRUE so that a failure prints the size and not nearly 200 KB of text.
  EXPECT_TRUE(captured.stdout_bytes == big + "out") << captured.stdout_bytes.size();
  EXPECT_EQ(captured.stderr_bytes, "err");

  const auto quiet = run_child(tool, args);
  EXPECT_EQ(quiet.exit_code, 3);
  EXPECT_EQ(quiet.stdout_bytes, "out") << "standard input is connected to nothing";
  EXPECT_EQ(quiet.stderr_bytes, "") << "standard error is discarded unless asked for";

  const auto calls = tools.calls("tool");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, args);

  // A program that cannot be started is reported in the result itself: started stays false and
  // start_error says why.
  const auto missing = run_child(tools.folder() / "missing.exe", args);
  EXPECT_FALSE(missing.started);
  EXPECT_FALSE(missing.start_error.empty());
}

struct TimeLimitCase {
  std::string name;
  testing::FakeRule rule;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const TimeLimitCase& c, std::ostream* os) {
  *os << c.name;
}

class ChildTimeLimitWindows : public ::testing::TestWithParam<TimeLimitCase> {};

// The processes would sleep for 30 s against a limit of 1.5 s. Returning within 6 s shows that
// run_child waited neither for the child nor for a grandchild that holds the output.
TEST_P(ChildTimeLimitWindows, EndsTheChildAndWhatItStarted) {
  testing::FakeTools tools;
  const auto tool = tools.install("tool", {GetParam().rule});
  testing::ScopedChildTimeLimit limit(1500ms);
  const auto start = Clock::now();
  const auto result = run_child(tool, {});
  const auto elapsed = Clock::now() - start;

  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timed_out);
  // A run that timed out has no exit code, even in the case where the child itself had already
  // exited.
  EXPECT_EQ(result.exit_code, std::nullopt);
  EXPECT_LT(elapsed, 6s);
  const auto calls = tools.calls("tool");
  ASSERT_EQ(calls.size(), 1u);
  // The process ids come from the call log. This check must stay an ASSERT, because the optional
  // is dereferenced below.
  ASSERT_TRUE(calls[0].child_pid);
  EXPECT_TRUE(wait_until_ended(calls[0].pid));
  EXPECT_TRUE(wait_until_ended(*calls[0].child_pid));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildTimeLimitWindows,
    ::testing::Values(TimeLimitCase{"child_and_grandchild_running",
                                    {.sleep_seconds = 30, .spawn_child_sleep_seconds = 30}},
                      // Exited at once, but the grandchild keeps the output open past the limit.
                      TimeLimitCase{"grandchild_holding_the_output",
                                    {.spawn_child_sleep_seconds = 30}}),
    [](const auto& info) { return info.param.name; });

// Eight threads start three children each. On Windows an inheritable handle can pass to a child
// that another thread starts at the same moment, so overlapping starts are where outputs could mix
// or stay open.
TEST(RunChildWindows, ChildrenStartedFromManyThreadsKeepTheirOwnOutput) {
  testing::FakeTools tools;
  const auto tool = tools.install("tool", {{.echo_stdin = true}});
  std::vector<std::jthread> threads;
  // Each thread appends to its own element and the vector keeps its size while they run, so no
  // lock is needed.
  std::vector<std::string> outputs(8);
  for (std::size_t t = 0; t < outputs.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        const auto text = "thread " + std::to_string(t) + " run " + std::to_string(i) + ";";
        outputs[t] += run_child(tool, {}, {.stdin_text = text}).stdout_bytes;
      }
    });
  }
  // Destroying a jthread joins it, so every output is complete before it is read. The vector of
  // outputs is declared later and would otherwise be destroyed before the threads had ended.
  threads.clear();
  for (std::size_t t = 0; t < outputs.size(); ++t) {
    const auto n = std::to_string(t);
    EXPECT_EQ(outputs[t], "thread " + n + " run 0;thread " + n + " run 1;thread " + n + " run 2;");
  }
}

TEST(StartChildWindows, ATimedChildEndsAtTheLimitAnUntimedOneRunsToItsEnd) {
  // Long enough for a loaded machine (or wine) to start the child and let it log its call.
  testing::ScopedChildTimeLimit limit(4s);
  const struct {
    ChildLimit limit;
    bool finishes;
  } cases[] = {{ChildLimit::Timed, false}, {ChildLimit::Untimed, true}};
  // The child sleeps 8 s against a limit of 4 s and leaves done.txt only if it gets to its end.
  // The file's presence therefore tells the two kinds of limit apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finishes ? "untimed" : "timed");
    testing::FakeTools tools;
    const auto done = tools.folder() / "done.txt";
    const auto tool = tools.install(
        "tool", {{.sleep_seconds = 8, .write_after_arg = "--out", .write_text = "done"}});
    const std::vector<std::string> args{"--out", done.string()};
    ASSERT_TRUE(start_child(tool, args, c.limit));
    ASSERT_TRUE(tools.wait_until_called("tool"));
    const auto calls = tools.calls("tool");
    ASSERT_EQ(calls.size(), 1u);
    // The file may be looked for only once the child has ended; 30 s leaves ample room beyond its
    // 8 s of sleep.
    EXPECT_TRUE(wait_until_ended(calls[0].pid, 30s));
    EXPECT_EQ(std::filesystem::exists(done), c.finishes);
  }
  EXPECT_FALSE(start_child("C:\\nonexistent\\tovra-tool.exe", {}, ChildLimit::Untimed));
}

TEST(RunningChildWindows, StreamsOutputAndEndsItsTreeOnRequest) {
  testing::FakeTools tools;
  const auto tool = tools.install("tool", {{.spawn_child_sleep_seconds = 30, .echo_stdin = true}});
  // The grandchild keeps the output open after the child has answered.
  auto child = RunningChild::start(tool, {}, "input\n");
  ASSERT_TRUE(child) << child.error().text;
  std::string out;
  // Output may arrive in pieces, so reading goes on until the 6 bytes of the echoed input are
  // there or 30 s have passed.
  for (const auto until = Clock::now() + 30s; Clock::now() < until && out.size() < 6;)
    child->read_some(out, 100ms);
  EXPECT_EQ(out, "input\n");
  // Silence is Quiet and not End, because the grandchild still has the pipe open.
  EXPECT_EQ(child->read_some(out, 50ms), RunningChild::Output::Quiet);
  const auto calls = tools.calls("tool");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_TRUE(calls[0].child_pid);
  EXPECT_EQ(child->id(), static_cast<std::uint32_t>(calls[0].pid));

  end_process_tree(child->id());
  // End can come only when the last holder of the pipe is gone, so reaching it shows that the
  // grandchild was ended too. The deadline keeps a failure from hanging the test.
  for (const auto until = Clock::now() + 15s;
       Clock::now() < until && child->read_some(out, 1000ms) != RunningChild::Output::End;) {
  }
  const auto status = child->wait();
  ASSERT_TRUE(status) << status.error();
  // wait() itself succeeds, but a child whose tree was ended on request yields no exit code.
  EXPECT_EQ(*status, std::nullopt);
  EXPECT_TRUE(wait_until_ended(*calls[0].child_pid));

  const auto missing = RunningChild::start("C:\\nonexistent\\tovra-tool.exe", {}, "");
  ASSERT_FALSE(missing);
  // The error tells a program that could not be started from an output pipe that could not be
  // made.
  EXPECT_FALSE(missing.error().no_output_pipe);
  EXPECT_FALSE(missing.error().text.empty());
}

TEST(RunningChildWindows, AChildLeftRunningIsEndedWhenTheObjectGoes) {
  testing::FakeTools tools;
  const auto tool = tools.install("tool", {{.sleep_seconds = 30}});
  {
    // The inner scope destroys the object while the child still sleeps. Waiting for the logged
    // call first guarantees a process id to check afterwards.
    auto child = RunningChild::start(tool, {}, "");
    ASSERT_TRUE(child);
    ASSERT_TRUE(tools.wait_until_called("tool"));
  }
  const auto calls = tools.calls("tool");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(wait_until_ended(calls[0].pid));
}

// Windows 10 and 11 put Store aliases named python.exe and python3.exe on PATH; until Python is
// installed from the Store they print a message and exit with 9009.
TEST(FindPythonWindows, PassesOverAStoreAliasThatIsNotPythonYet) {
  testing::TempDir dir;
  const testing::FakeRule stub{.stdout_text = "Python was not found", .exit_code = 9009};
  const auto aliases = dir.path() / "Local" / "Microsoft" / "WindowsApps";
  const auto stub3 = testing::FakeTools::install_program(aliases / "python3", {stub});
  testing::FakeTools::install_program(aliases / "python", {stub});
  const auto real = testing::FakeTools::install_program(dir.path() / "Python312" / "python", {{}});
  const auto path_of = [](std::initializer_list<std::filesystem::path> folders) {
    std::string text;
    for (const auto& folder : folders) text += utf8_from_path(folder) + ";";
    return text;
  };

  testing::ScopedEnv env;
  // The aliases stand first on PATH, so the real program is found only if both stubs are passed
  // over.
  env.set("PATH", path_of({aliases, real.parent_path()}));
  EXPECT_EQ(find_python(), real);

  // Only the stubs: no Python, as when none is installed at all.
  env.set("PATH", path_of({aliases}));
  const auto none = find_python();
  ASSERT_FALSE(none);
  EXPECT_FALSE(none.error().empty());
  EXPECT_FALSE(testing::FakeTools::calls_of(stub3).empty()) << "the alias is asked, not assumed";

  // Python from the Store answers through its alias.
  testing::FakeTools::install_program(aliases / "python", {{}});
  // The new program takes the place of the python stub, while python3 in the same folder still
  // exits with 9009.
  EXPECT_EQ(find_python(), aliases / "python.exe");
}

TEST(FindPythonWindows, TakesPythonExeBeforePython3AndFollowsThePathOrder) {
  testing::TempDir dir;
  const auto first = dir.path() / "first";
  const auto second = dir.path() / "second";
  const auto python3 = testing::FakeTools::install_program(first / "python3", {{}});
  testing::FakeTools::install_program(second / "python", {{}});
  testing::ScopedEnv env;
  env.set("PATH", utf8_from_path(first) + ";" + utf8_from_path(second));
  // The order of folders outweighs the name: python3 in the first folder wins over python in the
  // second. Once the first folder has both, python is taken.
  EXPECT_EQ(find_python(), python3);
  const auto python = testing::FakeTools::install_program(first / "python", {{}});
  EXPECT_EQ(find_python(), python);
  // Nothing but a real program counts: the alias check never runs one outside WindowsApps.
  EXPECT_TRUE(testing::FakeTools::calls_of(python).empty());
}

}  // namespace
}  // namespace tovra::platform
