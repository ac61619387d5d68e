// The scheduler: when a run is due, the CO2 text, and what a pass records, shows, sends and logs.
#include "agent/agent_scheduler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "agent/agent_loop_support.hpp"
#include "record/agent_state_store.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::agent {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::finish;
using testing_support::RecordingApp;

// 2026-12-14 10:00:00 UTC.
constexpr std::int64_t kNow = 1'797'242'400;

// The zero offset makes the text UTC, so a stamp taken at kNow and a clock reading of kNow are
// exactly zero seconds apart.
std::string stamp(std::int64_t unix_seconds) {
  return core::rfc3339(std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds)),
                       std::chrono::seconds(0));
}

// A run is due once its age reaches the period, 24 hours for daily and 168 for weekly, with the
// boundary itself counting as due. Any other text except "manual" gets the daily period:
// "sometimes" at 23 hours is not due. A missing or unreadable last run counts as due. A last run
// in the future is tolerated at 4 minutes ahead but not at 6, so a clock that was set back cannot
// block runs for a year.
TEST(AgentRunDue, FollowsScheduleAndLastRun) {
  constexpr std::int64_t h = 3600;
  const struct {
    const char* schedule;
    std::optional<std::string> last_run;
    bool due;
  } cases[] = {
      {"manual", std::nullopt, false},
      {"manual", stamp(kNow - 400 * h), false},
      {"daily", std::nullopt, true},
      {"", std::nullopt, true},
      {"daily", stamp(kNow - 24 * h + 60), false},  // 23 h 59 min
      {"daily", stamp(kNow - 24 * h), true},
      {"weekly", stamp(kNow - 167 * h), false},
      {"weekly", stamp(kNow - 168 * h), true},
      {"Weekly", stamp(kNow - 24 * h), true},  // not "weekly": the daily period
      {"sometimes", stamp(kNow - 23 * h), false},
      {"daily", std::string("yesterday"), true},
      {"weekly", std::string("2026-12-14T11:30:00+02:00"), false},  // 30 min ago, other zone
      {"daily", stamp(kNow + 4 * 60), false},                       // a little ahead: clock skew
      {"daily", stamp(kNow + 6 * 60), true},                        // the clock was set back
      {"weekly", stamp(kNow + 365 * 24 * h), true},
  };
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(kNow));
  // The clock is passed in as an argument, so the table needs no fake clock and no stored record.
  for (const auto& c : cases) {
    record::AgentState state;
    state.schedule = c.schedule;
    state.last_run = c.last_run;
    EXPECT_EQ(agent_run_due(state, now), c.due)
        << c.schedule << " " << c.last_run.value_or("(none)");
  }
}

// The unit is chosen from the unrounded value: 999.6 is below 1000, so it stays in grams and
// prints as 1000 g, while 1000.0 switches to 1.00 kg. A half rounds up, 0.5 to 1. Negative, NaN
// and infinite totals all read as 0 g, so the text never shows "nan" or "inf".
TEST(FormatCo2Grams, GramsBelowAKilogramElseTwoDecimalKilograms) {
  const struct {
    double grams;
    const char* text;
  } cases[] = {
      {0.0, "0 g CO2"},          {-5.0, "0 g CO2"},
      {std::nan(""), "0 g CO2"}, {std::numeric_limits<double>::infinity(), "0 g CO2"},
      {0.4, "0 g CO2"},          {0.5, "1 g CO2"},
      {184.0, "184 g CO2"},      {999.6, "1000 g CO2"},
      {1000.0, "1.00 kg CO2"},   {2500.0, "2.50 kg CO2"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_co2_grams(c.grams), c.text) << c.grams;
}

// The totals are set directly and not summed from the entries, so a test can ask for a total, even
// NaN, that the entries would not give. The startup list stays empty.
AgentScanResult result_with(std::size_t files, std::size_t processes, double grams) {
  AgentScanResult r;
  for (std::size_t i = 0; i < files; ++i)
    r.files.push_back({"f", "/f", "r", 1, 1.0, "Move to recycle bin", std::nullopt});
  for (std::size_t i = 0; i < processes; ++i)
    r.processes.push_back(
        {"p", "p.exe", 1, "r", 1.0, 5.0f, 200, 1.0, "Review and close if unused"});
  r.total_co2_savings_g = grams;
  r.total_energy_savings_kwh = 0.5;
  r.total_size_bytes = files;
  // Equal to the fixture's clock, so a recorded run has age zero on the next pass.
  r.scanned_at = stamp(kNow);
  return r;
}

// Nine files, two processes and one startup entry give 12; leaving out any of the lists would
// change the number.
TEST(AgentRunNotification, CountsAllThreeListsAndWritesTheCo2Text) {
  EXPECT_EQ(agent_run_notification_body(result_with(0, 0, 0.0)),
            "Found 0 opportunities, 0 g CO2 discoverable");
  auto twelve = result_with(9, 2, 184.0);
  twelve.startup.push_back({"s", "s", "e", "r", std::nullopt, 1.0, "Disable from startup"});
  EXPECT_EQ(agent_run_notification_body(twelve), "Found 12 opportunities, 184 g CO2 discoverable");
}

// Fixture for whole passes: the record lies in the test's own folders, the scan is a canned answer
// and the app only records what it is told.
class SchedulerPass : public testing_support::AgentRecordTest {
 protected:
  SchedulerPass() : AgentRecordTest(kNow) {}
  // A scan that records the intensity it was given and answers `result`.
  AgentScanRunner scan_answering(AgentScanResult result) {
    // The captures live in the closure and not in the coroutine's frame, so the runner must
    // outlive the task. The tests keep to this by calling finish in the same expression that
    // creates the runner.
    return [this, result](double grid) -> framework::Task<AgentScanResult> {
      grids.push_back(grid);
      co_return result;
    };
  }
  // This overload hides the base class's store, hence the qualified call. Each call starts from a
  // default record, so it also drops the last run and makes a daily or weekly schedule due again.
  void store(const std::string& schedule, std::optional<double> grid) {
    AgentRecordTest::store([&](record::AgentState& state) {
      state.schedule = schedule;
      state.user_grid_intensity_g_per_kwh = grid;
    });
  }

  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
  // One entry per scan, in order, so its size also tells how many scans ran.
  std::vector<double> grids;
};

TEST_F(SchedulerPass, DueRunIsScannedRecordedAnnouncedAndSent) {
  store("daily", std::nullopt);
  const AgentScanResult result = result_with(3, 1, 2500.0);
  ::testing::internal::CaptureStderr();
  finish(agent_scheduler_pass(app, scan_answering(result)));
  const std::string log = ::testing::internal::GetCapturedStderr();

  // Nothing was stored, so the scan gets the fallback, and the log has to say so.
  EXPECT_THAT(grids, ElementsAre(386.0));
  EXPECT_THAT(log, HasSubstr("[agent-scheduler] no cached grid intensity, falling back to 386 "
                             "g CO2/kWh\n"));
  const record::AgentState after = record::load_agent_state();
  ASSERT_EQ(after.history.size(), 1u);
  // Three files and one process.
  EXPECT_EQ(after.history.back().candidate_count, 4u);
  // The recorded last run is the scan's own time stamp, which is what the due check reads on the
  // next pass.
  EXPECT_EQ(after.last_run, result.scanned_at);
  EXPECT_THAT(app->notifications,
              ElementsAre("Tovra Agent ran: Found 4 opportunities, 2.50 kg CO2 discoverable"));
  ASSERT_EQ(app->events.size(), 1u);
  EXPECT_EQ(app->events[0].first, "tovra:agentRunComplete");
  // The event carries the whole serialized result, not just the counts shown in the notification.
  EXPECT_EQ(app->events[0].second, serialize_agent_scan_result(result));

  // Just recorded: the next pass finds nothing due.
  finish(agent_scheduler_pass(app, scan_answering(result)));
  // Still one scan: the last run is kNow and the clock has not moved, so its age of 0 is below 24
  // hours.
  EXPECT_EQ(grids.size(), 1u);
}

TEST_F(SchedulerPass, AnIntensityBeyondAnyGridsIsNotUsed) {
  // Stored by an older version, or edited: it would make the run's savings infinite.
  for (double stored : {1e308, 2000.5}) {
    // Storing again clears the last run that the previous round recorded; without that the second
    // round would not be due and would not scan.
    store("daily", stored);
    ::testing::internal::CaptureStderr();
    finish(agent_scheduler_pass(app, scan_answering(result_with(1, 0, 10.0))));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("[agent-scheduler] cached grid intensity is out of range, falling back "
                          "to 386 g CO2/kWh\n"));
  }
  // The upper limit is inclusive: 2000.0 is passed on as it is, while 2000.5 was replaced by 386.
  store("daily", 2000.0);
  finish(agent_scheduler_pass(app, scan_answering(result_with(1, 0, 10.0))));
  EXPECT_THAT(grids, ElementsAre(386.0, 386.0, 2000.0));
}

TEST_F(SchedulerPass, ManualScheduleNeverScansAndLogsNothing) {
  // The stored 500 is a usable intensity, so the schedule alone is what stops the pass. The empty
  // log shows that the intensity is not even looked at with a complaint.
  store("manual", 500.0);
  ::testing::internal::CaptureStderr();
  finish(agent_scheduler_pass(app, scan_answering(result_with(1, 0, 1.0))));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(grids.empty());
  EXPECT_TRUE(app->notifications.empty());
}

TEST_F(SchedulerPass, FailuresAreLoggedAndTheLaterStepsStillRun) {
  // A weekly schedule without a last run is due. The tiny intensity is still above zero and must
  // be used as it is, without the fallback.
  store("weekly", 1e-300);
  app->refuse_notifications = true;
  app->refuse_events = true;
  // A total that is not a number cannot be stored.
  ::testing::internal::CaptureStderr();
  finish(agent_scheduler_pass(app, scan_answering(result_with(1, 0, std::nan("")))));
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_THAT(grids, ElementsAre(1e-300));
  EXPECT_THAT(log, Not(HasSubstr("falling back")));
  // Only the fixed start of the message is matched, since the cause after it comes from the record
  // store.
  const auto persist = log.find("Scheduled agent scan persist failed: Failed to record run: ");
  const auto notify =
      log.find("Scheduled agent scan notification failed: no notification service\n");
  const auto emit = log.find("Scheduled agent scan emit failed: event refused\n");
  // A missing message gives npos, the largest value, which could make the order checks below pass
  // or fail for the wrong reason. These assertions stop the test first.
  ASSERT_NE(persist, std::string::npos) << log;
  ASSERT_NE(notify, std::string::npos) << log;
  ASSERT_NE(emit, std::string::npos) << log;
  EXPECT_LT(persist, notify);
  EXPECT_LT(notify, emit);
  // The failed write leaves no half-recorded run behind.
  EXPECT_TRUE(record::load_agent_state().history.empty());
}

}  // namespace
}  // namespace tovra::agent
