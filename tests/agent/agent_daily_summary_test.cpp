// The daily summary's composition: kinds, tones by weekday and as asked, templates by the day of
// the year, the money and everyday-equivalent tile lines.
#include "agent/agent_daily_summary.hpp"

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

using namespace std::chrono;

// The parameters are not in the entry's field order, where grams come before kWh and findings
// last. The fixed time is later than the January days below, whose cases still come out as ready,
// so the composition does not weigh the run's age.
record::AgentRunHistoryEntry run(std::uint64_t findings, double kwh, double grams) {
  return {"2026-12-13T09:00:00+00:00", grams, kwh, 0, findings};
}

// With no findings to present, the texts are fixed and fill both the popup and the tile lines; the
// tone is still reported, as asked for or else by weekday.
TEST(ComposeDailySummary, FirstRunAndAllClearKeepTheToneAskedFor) {
  const year_month_day monday = 2026y / December / 14;
  const auto first = compose_daily_summary_from({}, std::string("curious"), monday);
  EXPECT_EQ(first, (DailySummaryPreview{
                       "first_run", "Ready when you are",
                       "Run your first scan to see what I can find.", "Ready when you are",
                       "Run your first scan to see what I can find.", "curious", 0}));
  // The last entry decides: the 4 findings of the older run do not keep the summary from being all
  // clear.
  const auto clear =
      compose_daily_summary_from({run(4, 1.0, 50.0), run(0, 0.0, 0.0)}, std::nullopt, monday);
  EXPECT_EQ(clear, (DailySummaryPreview{
                       "all_clear", "All clear", "Nothing to clean up right now. Great work.",
                       "All clear", "Nothing to clean up right now. Great work.", "friendly", 0}));
}

// Each case pins the three choices that follow from the date. The weekday gives the tone unless
// one is asked for, the day of the year modulo 3 gives the template, and its parity decides
// whether the second tile line speaks of money or of an everyday equivalent.
TEST(ComposeDailySummary, ToneTemplateAndTileLines) {
  const struct {
    year_month_day day;
    std::optional<std::string> tone;
    record::AgentRunHistoryEntry last;
    const char* want_tone;
    // Day of the year modulo 3: day 350 gives 2, day 354 gives 0 and 1 January gives 1.
    unsigned index;
    const char* title;
    const char* body;
    const char* tile_1;
    // On odd days the yearly cost, kWh * 0.28 * 12: 0.3 kWh gives 1.008 and reads EUR1, while 0.29
    // gives 0.9744 and reads as less than EUR1. On even days the grams are divided by the factor
    // of row day mod 5, so day 354 takes row 4.
    const char* tile_2;
  } cases[] = {
      // Monday, day 348: 348 mod 3 = 0, even, 348 mod 5 = 3 (LED bulb hours), 96 / 5 = 19.2.
      {2026y / December / 14, std::nullopt, run(3, 0.3, 96.0), "friendly", 0,
       "Reduce your carbon emissions", "We found the following potential savings:",
       "3 items ready to clean", "Like 19 LED bulb hours"},
      // Wednesday, day 350: index 2, row 0.
      {2026y / December / 16, std::nullopt, run(1, 0.3, 96.0), "concrete", 2,
       "Cut your digital footprint", "These wins are available now:", "1 items ready to clean",
       "Like 1 km of driving"},
      // Sunday, day 354: index 0, row 4.
      {2026y / December / 20, std::nullopt, run(2, 0.3, 96.0), "curious", 0, "Worth a quick check?",
       "Some potential savings showed up:", "2 items ready to clean", "Like 320 streaming minutes"},
      // Asked-for tone on a Monday.
      {2026y / December / 14, "concrete", run(3, 0.3, 96.0), "concrete", 0,
       "Cleanup opportunities ready", "Tovra identified these savings:", "3 items ready to clean",
       "Like 19 LED bulb hours"},
      // An unknown word gets the friendly texts and is echoed.
      {2026y / December / 14, "Concrete", run(3, 0.3, 96.0), "Concrete", 0,
       "Reduce your carbon emissions", "We found the following potential savings:",
       "3 items ready to clean", "Like 19 LED bulb hours"},
      // 1 January 2026 (Thursday), day 1, odd: the money sentence, capitalised.
      {2026y / January / 1, std::nullopt, run(5, 0.3, 96.0), "concrete", 1, "Reclaim wasted energy",
       "Potential savings on your device:", "5 items ready to clean",
       "Roughly EUR1 in electricity over a year"},
      {2026y / January / 1, "curious", run(5, 0.29, 96.0), "curious", 1,
       "Found a few opportunities", "Could be worth a minute of your time:",
       "5 items ready to clean", "Less than EUR1 in electricity over a year"},
      {2026y / January / 1, std::nullopt, run(5, 10.0, 96.0), "concrete", 1,
       "Reclaim wasted energy", "Potential savings on your device:", "5 items ready to clean",
       "Roughly EUR34 in electricity over a year"},  // 33.6
      {2026y / January / 1, std::nullopt, run(5, -2.0, 96.0), "concrete", 1,
       "Reclaim wasted energy", "Potential savings on your device:", "5 items ready to clean",
       "Less than EUR1 in electricity over a year"},
      // Day 2 (Friday): row 2, 96 / 8.22 = 11.68.
      {2026y / January / 2, std::nullopt, run(5, 0.3, 96.0), "curious", 2, "Quiet wins available",
       "Tovra noticed these savings for you:", "5 items ready to clean",
       "Like 12 smartphone charges"},
      // Day 10 (Saturday): row 0, 96 / 192 = 0.5 rounds up; a negative or NaN amount counts 0.
      {2026y / January / 10, std::nullopt, run(5, 0.3, 96.0), "curious", 1,
       "Found a few opportunities",
       "Could be worth a minute of your time:", "5 items ready to clean", "Like 1 km of driving"},
      {2026y / January / 10, std::nullopt, run(5, 0.3, -96.0), "curious", 1,
       "Found a few opportunities",
       "Could be worth a minute of your time:", "5 items ready to clean", "Like 0 km of driving"},
      {2026y / January / 10, std::nullopt, run(5, 0.3, std::nan("")), "curious", 1,
       "Found a few opportunities",
       "Could be worth a minute of your time:", "5 items ready to clean", "Like 0 km of driving"},
      {2026y / January / 10, std::nullopt, run(5, 0.3, 1e300), "curious", 1,
       "Found a few opportunities", "Could be worth a minute of your time:",
       "5 items ready to clean", "Like 18446744073709551615 km of driving"},
  };
  for (const auto& c : cases) {
    // The 9-finding run in front must leave no trace; if it were read, the first tile line would
    // say 9 items.
    const auto p = compose_daily_summary_from({run(9, 9.0, 9.0), c.last}, c.tone, c.day);
    SCOPED_TRACE(core::format_date(c.day) + " " + c.tone.value_or("(none)"));
    EXPECT_EQ(p.kind, "ready");
    EXPECT_EQ(p.tone, c.want_tone);
    EXPECT_EQ(p.template_index, c.index);
    EXPECT_EQ(p.title, c.title);
    EXPECT_EQ(p.body, c.body);
    EXPECT_EQ(p.tile_line_1, c.tile_1);
    // The 1e300 g case expects 18446744073709551615, the largest 64-bit unsigned value: an amount
    // beyond the range stops at the limit, since converting such a double directly is undefined in
    // C++.
    EXPECT_EQ(p.tile_line_2, c.tile_2);
  }
}

// The stored variant takes its history from the state file and its date from the clock with the
// local offset. The UTC date would give day 348, hence template 0 and a bulb-hours line, so the
// expected values tell the two dates apart.
TEST(ComposeDailySummary, ReadsTheStoredHistoryOnTodaysLocalDate) {
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  // 2026-12-14 23:30 UTC is already Tuesday 15 December (day 349, odd) at +01:00.
  testing::ScopedClock clock{std::make_shared<core::FakeClock>(1'797'291'000, hours(1))};
  EXPECT_EQ(compose_daily_summary(std::nullopt).kind, "first_run");
  record::AgentState state = record::agent_state_default();
  state.stats_reset_v1 = true;  // else the one-time reset would clear the history
  state.history = {run(3, 0.3, 96.0)};
  ASSERT_TRUE(record::write_agent_state(state));
  const auto p = compose_daily_summary(std::nullopt);
  EXPECT_EQ(p.tone, "friendly");
  EXPECT_EQ(p.template_index, 349u % 3);
  EXPECT_EQ(p.tile_line_2, "Roughly EUR1 in electricity over a year");
  EXPECT_EQ(json::dump_compact(daily_preview_to_json(p)),
            R"({"kind":"ready","title":"Save energy and money","body":"Tovra spotted these )"
            R"(potential savings:","tile_line_1":"3 items ready to clean","tile_line_2":)"
            R"("Roughly EUR1 in electricity over a year","tone":"friendly","template_index":1})");
}

// The match on "auto" is case-sensitive: "Auto" passes through as a tone of its own, which the
// composition then treats as an unknown word.
TEST(RequestedTone, EmptyAndAutoMeanNone) {
  EXPECT_EQ(requested_tone(std::nullopt), std::nullopt);
  EXPECT_EQ(requested_tone(std::string("")), std::nullopt);
  EXPECT_EQ(requested_tone(std::string("auto")), std::nullopt);
  EXPECT_EQ(requested_tone(std::string("Auto")), std::string("Auto"));
  EXPECT_EQ(requested_tone(std::string("curious")), std::string("curious"));
}

using ::testing::HasSubstr;
using testing_support::FakePopup;
using testing_support::finish;
using testing_support::RecordingApp;

// 2026-12-14 00:00:00 UTC, a Monday; the tests' local time is UTC.
constexpr std::int64_t kMonday = 1'797'206'400;
constexpr std::int64_t kDay = 86'400;

// Day 0 is Monday 14 December, so at(1, 9, 15) is Tuesday 09:15.
std::int64_t at(int day, int hour, int minute) {
  return kMonday + day * kDay + hour * 3600 + minute * 60;
}

// Drives the daily pass by hand against a fake clock. State file, popup list and memory carry over
// from one pass to the next, so the order of the passes within a test matters.
class DailySummaryLoop : public testing_support::AgentRecordTest {
 protected:
  DailySummaryLoop() : AgentRecordTest(kMonday) {}
  void SetUp() override {
    store([](record::AgentState&) {});
  }

  // The defaults (09:15, quiet hours 20:00 to 09:00) with a run of 3 findings two days back.
  void store(const std::function<void(record::AgentState&)>& change) {
    AgentRecordTest::store([&](record::AgentState& state) {
      state.history = {{core::rfc3339(std::chrono::system_clock::time_point(
                                          std::chrono::seconds(kMonday - 2 * kDay)),
                                      std::chrono::seconds(0)),
                        96.0, 0.5, 0, 3}};
      change(state);
    });
  }
  // Runs one pass at `unix_seconds`; answers how many popups have been shown so far.
  std::size_t pass_at(std::int64_t unix_seconds) {
    clock->set_unix(unix_seconds);
    finish(daily_summary_pass(app, popup.shower(), memory));
    return popup.shown.size();
  }
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
  FakePopup popup;
  // What the passes of a test remember beside the date in the state file; a test that replays a
  // day has to reset it.
  DailySummaryMemory memory;
};

// The steps form one sequence from Monday evening to Wednesday afternoon. Monday yields nothing,
// because the first pass already lies in quiet hours that last until after midnight; Tuesday shows
// at 09:15 sharp, and Wednesday at the first pass after that minute.
TEST_F(DailySummaryLoop, ShownOnceADayAtItsTimeNeverInQuietHours) {
  const struct {
    std::int64_t when;
    std::size_t shown;
  } steps[] = {
      {at(0, 21, 30), 0},  // started in the evening: past 09:15 but inside quiet hours
      {at(0, 23, 59), 0}, {at(1, 0, 1), 0},  // a new day waits for its time
      {at(1, 9, 14), 0},  {at(1, 9, 15), 1}, {at(1, 9, 16), 1}, {at(1, 19, 59), 1},
      {at(2, 9, 14), 1},  {at(2, 14, 0), 2},  // off at 09:15: the first pass after it shows the
                                              // day's summary
  };
  for (const auto& step : steps)
    EXPECT_EQ(pass_at(step.when), step.shown) << core::rfc3339(clock->now_utc(), {});
  EXPECT_EQ(record::load_agent_state().last_daily_summary_date, "2026-12-16");

  const AgentPopupPayload& first = popup.shown.front();
  // Tuesday 15 December, day 349: friendly, template 1.
  EXPECT_EQ(first.title, "Save energy and money");
  EXPECT_EQ(first.body, "Tovra spotted these potential savings:");
  EXPECT_EQ(first.co2_g, 96.0);
  EXPECT_EQ(first.energy_wh, 500.0);
  EXPECT_EQ(first.annual_cost_eur, 0.5 * 0.28 * 12);
  EXPECT_EQ(first.findings_count, 3u);
  EXPECT_EQ(first.mode, std::nullopt);
}

// 21:00 lies in the quiet hours of 20:00 to 09:00, so the summary becomes due five minutes after
// they end: nothing at 09:04, the popup at 09:05.
TEST_F(DailySummaryLoop, DueMinuteInsideQuietHoursMovesToTheirEnd) {
  store([](record::AgentState& s) { s.notification_settings.daily_summary.time = "21:00"; });
  EXPECT_EQ(pass_at(at(0, 21, 30)), 0u);
  EXPECT_EQ(pass_at(at(1, 9, 4)), 0u);
  EXPECT_EQ(pass_at(at(1, 9, 5)), 1u);
}

// A day is settled once its date is stored, whether or not a popup came. The age limit is exact:
// at 10:00 on 14 December a run from 10:00:00 on the 6th is 8 days old and too old, while one a
// second younger is shown. A run time that cannot be read does not hold the summary back.
TEST_F(DailySummaryLoop, DaysSettledWithoutAPopup) {
  const struct {
    const char* name;
    std::function<void(record::AgentState&)> change;
    std::int64_t when;
    bool shown;
  } cases[] = {
      {"no run yet", [](record::AgentState& s) { s.history.clear(); }, at(0, 10, 0), false},
      {"last run found nothing",
       [](record::AgentState& s) { s.history.back().candidate_count = 0; }, at(0, 10, 0), false},
      {"last run 8 days old",
       [](record::AgentState& s) { s.history.back().scanned_at = "2026-12-06T10:00:00+00:00"; },
       at(0, 10, 0), false},
      {"last run a second younger",
       [](record::AgentState& s) { s.history.back().scanned_at = "2026-12-06T10:00:01+00:00"; },
       at(0, 10, 0), true},
      {"unreadable run time", [](record::AgentState& s) { s.history.back().scanned_at = "soon"; },
       at(0, 10, 0), true},
      // Quiet hours from 09:03 to 09:00 cover the moved due minute (09:05) too.
      {"quiet hours all day",
       [](record::AgentState& s) { s.notification_settings.quiet_hours.start = "09:03"; },
       at(0, 9, 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases play on the same Monday, which the case before has already settled, so the stored
    // state, the memory and the popup count have to start afresh.
    store(c.change);
    memory = {};
    popup.shown.clear();
    EXPECT_EQ(pass_at(c.when), c.shown ? 1u : 0u);
    EXPECT_EQ(record::load_agent_state().last_daily_summary_date, "2026-12-14");
    EXPECT_EQ(pass_at(c.when + 3600), c.shown ? 1u : 0u);
  }
}

// Switched off differs from a day settled without a popup: not even the date is stored, and the
// file stays the same byte for byte.
TEST_F(DailySummaryLoop, SwitchedOffWritesNothing) {
  store([](record::AgentState& s) { s.notification_settings.daily_summary.enabled = false; });
  const std::string before = testing::read_file(state_file());
  EXPECT_EQ(pass_at(at(0, 10, 0)), 0u);
  EXPECT_EQ(testing::read_file(state_file()), before);
}

TEST_F(DailySummaryLoop, FailedPopupOrFailedWriteStillSettlesTheDay) {
  // The fake still records an attempt that it answers with this error, so the count below is of
  // attempts.
  popup.error = "no monitor available";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(pass_at(at(0, 10, 0)), 1u);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Daily summary popup show failed: no monitor available\n"));
  // A failed popup is not tried again that day.
  EXPECT_EQ(pass_at(at(0, 10, 1)), 1u);

  // The next day the record cannot be written: the popup still comes only once.
  popup.error.reset();
  // Read-only leaves the state loadable while the write fails, so the stored date stays at Monday
  // and cannot be what stops a second popup on Tuesday.
  std::filesystem::permissions(state_file(), std::filesystem::perms::owner_read);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(pass_at(at(1, 10, 0)), 2u);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[daily-summary] last_daily_summary_date persist failed: Failed to write "
                        "state: "));
  EXPECT_EQ(pass_at(at(1, 10, 1)), 2u);
  EXPECT_EQ(pass_at(at(1, 19, 0)), 2u);
  EXPECT_EQ(record::load_agent_state().last_daily_summary_date, "2026-12-14");
}

// The manual trigger ignores quiet hours and leaves the stored date alone, so it does not settle
// the day in the record. It answers with the body text, or with the popup's error.
TEST_F(DailySummaryLoop, TriggerShowsAtOnceAndWritesNothing) {
  clock->set_unix(at(0, 22, 0));  // inside quiet hours, Monday day 348: template 0
  const std::string before = testing::read_file(state_file());
  auto body = finish(trigger_daily_summary_now(app, popup.shower(), std::string("concrete")));
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "Tovra identified these savings:");
  ASSERT_EQ(popup.shown.size(), 1u);
  EXPECT_EQ(popup.shown[0].title, "Cleanup opportunities ready");
  EXPECT_EQ(popup.shown[0].findings_count, 3u);
  EXPECT_EQ(testing::read_file(state_file()), before);

  // With no run the trigger still shows the first-run popup, where the daily pass would settle the
  // day silently.
  store([](record::AgentState& s) { s.history.clear(); });
  popup.error = "popup window missing";
  body = finish(trigger_daily_summary_now(app, popup.shower(), std::nullopt));
  EXPECT_EQ(body, std::unexpected(std::string("popup window missing")));
  EXPECT_EQ(popup.shown.back().title, "Ready when you are");
  EXPECT_EQ(popup.shown.back().co2_g, 0.0);
}

}  // namespace
}  // namespace tovra::agent
