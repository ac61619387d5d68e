// The daily summary's composition: kinds, tones by weekday and as asked, templates by the day of
// the year, the money and everyday-equivalent tile lines.
#include "agent/agent_daily_summary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "agent/agent_state_store.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::agent {
namespace {

using namespace std::chrono;

AgentRunHistoryEntry run(std::uint64_t findings, double kwh, double grams) {
  return {"2026-12-13T09:00:00+00:00", grams, kwh, 0, findings};
}

TEST(ComposeDailySummary, FirstRunAndAllClearKeepTheToneAskedFor) {
  const year_month_day monday = 2026y / December / 14;
  const auto first = compose_daily_summary_from({}, std::string("curious"), monday);
  EXPECT_EQ(first, (DailySummaryPreview{"first_run", "Ready when you are",
                                        "Run your first scan to see what I can find.",
                                        "Ready when you are",
                                        "Run your first scan to see what I can find.", "curious",
                                        0}));
  const auto clear =
      compose_daily_summary_from({run(4, 1.0, 50.0), run(0, 0.0, 0.0)}, std::nullopt, monday);
  EXPECT_EQ(clear, (DailySummaryPreview{"all_clear", "All clear",
                                        "Nothing to clean up right now. Great work.", "All clear",
                                        "Nothing to clean up right now. Great work.", "friendly",
                                        0}));
}

TEST(ComposeDailySummary, ToneTemplateAndTileLines) {
  const struct {
    year_month_day day;
    std::optional<std::string> tone;
    AgentRunHistoryEntry last;
    const char* want_tone;
    unsigned index;
    const char* title;
    const char* body;
    const char* tile_1;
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
      {2026y / December / 20, std::nullopt, run(2, 0.3, 96.0), "curious", 0,
       "Worth a quick check?", "Some potential savings showed up:", "2 items ready to clean",
       "Like 320 streaming minutes"},
      // Asked-for tone on a Monday.
      {2026y / December / 14, "concrete", run(3, 0.3, 96.0), "concrete", 0,
       "Cleanup opportunities ready", "Tovra identified these savings:", "3 items ready to clean",
       "Like 19 LED bulb hours"},
      // An unknown word gets the friendly texts and is echoed.
      {2026y / December / 14, "Concrete", run(3, 0.3, 96.0), "Concrete", 0,
       "Reduce your carbon emissions", "We found the following potential savings:",
       "3 items ready to clean", "Like 19 LED bulb hours"},
      // 1 January 2026 (Thursday), day 1, odd: the money sentence, capitalised.
      {2026y / January / 1, std::nullopt, run(5, 0.3, 96.0), "concrete", 1,
       "Reclaim wasted energy", "Potential savings on your device:", "5 items ready to clean",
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
      {2026y / January / 2, std::nullopt, run(5, 0.3, 96.0), "curious", 2,
       "Quiet wins available", "Tovra noticed these savings for you:", "5 items ready to clean",
       "Like 12 smartphone charges"},
      // Day 10 (Saturday): row 0, 96 / 192 = 0.5 rounds up; a negative or NaN amount counts 0.
      {2026y / January / 10, std::nullopt, run(5, 0.3, 96.0), "curious", 1,
       "Found a few opportunities", "Could be worth a minute of your time:",
       "5 items ready to clean", "Like 1 km of driving"},
      {2026y / January / 10, std::nullopt, run(5, 0.3, -96.0), "curious", 1,
       "Found a few opportunities", "Could be worth a minute of your time:",
       "5 items ready to clean", "Like 0 km of driving"},
      {2026y / January / 10, std::nullopt, run(5, 0.3, std::nan("")), "curious", 1,
       "Found a few opportunities", "Could be worth a minute of your time:",
       "5 items ready to clean", "Like 0 km of driving"},
      {2026y / January / 10, std::nullopt, run(5, 0.3, 1e300), "curious", 1,
       "Found a few opportunities", "Could be worth a minute of your time:",
       "5 items ready to clean", "Like 18446744073709551615 km of driving"},
  };
  for (const auto& c : cases) {
    const auto p = compose_daily_summary_from({run(9, 9.0, 9.0), c.last}, c.tone, c.day);
    SCOPED_TRACE(core::format_date(c.day) + " " + c.tone.value_or("(none)"));
    EXPECT_EQ(p.kind, "ready");
    EXPECT_EQ(p.tone, c.want_tone);
    EXPECT_EQ(p.template_index, c.index);
    EXPECT_EQ(p.title, c.title);
    EXPECT_EQ(p.body, c.body);
    EXPECT_EQ(p.tile_line_1, c.tile_1);
    EXPECT_EQ(p.tile_line_2, c.tile_2);
  }
}

TEST(ComposeDailySummary, ReadsTheStoredHistoryOnTodaysLocalDate) {
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  // 2026-12-14 23:30 UTC is already Tuesday 15 December (day 349, odd) at +01:00.
  testing::ScopedClock clock{std::make_shared<core::FakeClock>(1'797'291'000, hours(1))};
  EXPECT_EQ(compose_daily_summary(std::nullopt).kind, "first_run");
  AgentState state = agent_state_default();
  state.stats_reset_v1 = true;  // else the one-time reset would clear the history
  state.history = {run(3, 0.3, 96.0)};
  ASSERT_TRUE(write_agent_state(state));
  const auto p = compose_daily_summary(std::nullopt);
  EXPECT_EQ(p.tone, "friendly");
  EXPECT_EQ(p.template_index, 349u % 3);
  EXPECT_EQ(p.tile_line_2, "Roughly EUR1 in electricity over a year");
  EXPECT_EQ(json::dump_compact(daily_preview_to_json(p)),
            R"({"kind":"ready","title":"Save energy and money","body":"Tovra spotted these )"
            R"(potential savings:","tile_line_1":"3 items ready to clean","tile_line_2":)"
            R"("Roughly EUR1 in electricity over a year","tone":"friendly","template_index":1})");
}

TEST(RequestedTone, EmptyAndAutoMeanNone) {
  EXPECT_EQ(requested_tone(std::nullopt), std::nullopt);
  EXPECT_EQ(requested_tone(std::string("")), std::nullopt);
  EXPECT_EQ(requested_tone(std::string("auto")), std::nullopt);
  EXPECT_EQ(requested_tone(std::string("Auto")), std::string("Auto"));
  EXPECT_EQ(requested_tone(std::string("curious")), std::string("curious"));
}

}  // namespace
}  // namespace tovra::agent
