// Smart alerts: the load windows, the checks, the order of kinds with their switches, quiet hours
// and cooldowns, the sampler pass and the two ways an alert reaches the popup.
#include "agent/agent_smart_alerts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "agent/agent_loop_support.hpp"
#include "metrics/processor_ticks.hpp"
#include "metrics/sampler_test_support.hpp"
#include "record/agent_state_store.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::agent {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::FakePopup;
using testing_support::finish;
using testing_support::RecordingApp;

// Samples go in oldest first, so once the window is full the front of the list is the first to be
// dropped.
void fill(LoadWindow& window, std::vector<float> samples) {
  for (const float s : samples) window.push(s);
}

// The window must hold 15 samples and each must be strictly above the limit. Fourteen samples at
// 99 do not fire, nor do fifteen at exactly 85.
TEST(LoadWindowTest, FiresOnlyWhenFullAndEverySampleIsAbove85) {
  const struct {
    const char* name;
    std::vector<float> samples;
    bool fires;
  } cases[] = {
      {"14 samples", std::vector<float>(14, 99.0f), false},
      {"15 at exactly 85", std::vector<float>(15, 85.0f), false},
      {"15 at 85.1", std::vector<float>(15, 85.1f), true},
      {"a NaN among them",
       [] {
         std::vector<float> v(15, 99.0f);
         // A comparison with NaN is false, so one unreadable sample in the middle is enough to
         // keep the window from firing.
         v[7] = std::nanf("");
         return v;
       }(),
       false},
      {"a low one pushed out",
       [] {
         std::vector<float> v{50.0f};
         // One sample of 50 and fifteen of 90 make 16, so the first push falls out and only the
         // high ones remain.
         v.resize(16, 90.0f);
         return v;
       }(),
       true},
      {"a low one still inside",
       [] {
         std::vector<float> v{50.0f};
         // Here the total is 15, so the 50 is still inside and holds the alert back.
         v.resize(15, 90.0f);
         return v;
       }(),
       false},
  };
  for (const auto& c : cases) {
    LoadWindow window;
    fill(window, c.samples);
    // The limit is passed in here, while check_high_ram brings its own; both must agree on every
    // row, which pins that limit at 85 as well.
    EXPECT_EQ(window.all_above(85.0f), c.fires) << c.name;
    EXPECT_LE(window.samples().size(), 15u);
    EXPECT_EQ(check_high_ram(window).has_value(), c.fires) << c.name;
  }
}

// Five days are 432,000 seconds, and one second less gives nothing. Days are cut and not rounded:
// 1,000,000 / 86,400 is 11.57, shown as 11. An unknown uptime gives no alert.
TEST(LongUptime, FiveDaysOrMore) {
  EXPECT_EQ(check_long_uptime(std::nullopt), std::nullopt);
  EXPECT_EQ(check_long_uptime(431'999), std::nullopt);
  EXPECT_EQ(check_long_uptime(432'000)->title, "Your device has been running for 5 days");
  EXPECT_EQ(check_long_uptime(1'000'000),
            (SmartAlert{"long_uptime", "Your device has been running for 11 days",
                        "A restart can free memory and improve performance."}));
}

// 2026-12-14 08:59 UTC; the tests' local time is UTC.
constexpr std::int64_t kMorning = 1'797'238'740;

// Fixture in which all four checks would fire, so the kind that comes out is decided by the order,
// the switches, quiet hours and cooldowns.
class SmartAlertEvaluation : public testing_support::AgentRecordTest {
 protected:
  SmartAlertEvaluation() : AgentRecordTest(kMorning) {}
  void SetUp() override {
    // Fifteen samples fill each window, and 95 lies above the limit.
    for (LoadWindow* w : {&ram, &cpu, &gpu}) fill(*w, std::vector<float>(15, 95.0f));
    // Writes a record with default settings, so the file exists before a test reads or locks it.
    store([](record::AgentState&) {});
  }
  SmartAlertReadings readings() {
    // The uptime is read through the fixture at the time of the check, and the windows are passed
    // as pointers. A test can change either between calls, but the readings must not outlive the
    // fixture.
    return {[this] { return uptime; }, &ram, &cpu, &gpu};
  }
  // Not a plain query: when an alert fires, its cooldown is stamped in the record, so a second
  // call can give a different kind.
  std::string fired(bool force = false) {
    const auto alert = evaluate_smart_alerts(force, readings());
    return alert ? alert->kind : "none";
  }
  // About 5.8 days, which is shown as 5.
  std::optional<std::uint64_t> uptime = 500'000;
  LoadWindow ram, cpu, gpu;
};

// One evaluation gives at most one alert. The kind that fired then cools down, so the next call
// moves on to the next kind, until all four are cooling and nothing is left.
TEST_F(SmartAlertEvaluation, OneKindPerCheckInOrderThenSixHourCooldowns) {
  EXPECT_EQ(fired(), "long_uptime");
  EXPECT_EQ(fired(), "high_ram");
  EXPECT_EQ(fired(), "high_cpu");
  EXPECT_EQ(fired(), "high_gpu");
  EXPECT_EQ(fired(), "none");
  const record::SmartAlertCooldowns stamped = record::load_agent_state().smart_alert_cooldowns;
  EXPECT_EQ(stamped, (record::SmartAlertCooldowns{kMorning, kMorning, kMorning, kMorning}));

  // One second short of six hours (21,600 seconds), so all four stamps still hold.
  clock->advance(std::chrono::seconds(21'599));
  EXPECT_EQ(fired(), "none");
  clock->advance(std::chrono::seconds(1));
  // All four cooldowns end at the same moment, and the order picks long uptime again.
  EXPECT_EQ(fired(), "long_uptime");
  EXPECT_EQ(record::load_agent_state().smart_alert_cooldowns.last_long_uptime, kMorning + 21'600);

  // Forced: no cooldown, and the new time is recorded.
  clock->advance(std::chrono::seconds(10));
  EXPECT_EQ(fired(true), "long_uptime");
  // 21,600 + 10 seconds: the forced alert came only ten seconds after the last one and moved the
  // stamp forward, so it also delays the next unforced alert.
  EXPECT_EQ(record::load_agent_state().smart_alert_cooldowns.last_long_uptime, kMorning + 21'610);
}

// Force overrides quiet hours but not the main switch. By default alerts pass through quiet hours,
// so the quiet rows must turn the bypass off first. Quiet time ends at 09:00 sharp, one minute
// after kMorning. A kind that is switched off, below its limit or cooling down does not end the
// evaluation; the next kind gets its turn.
TEST_F(SmartAlertEvaluation, SwitchesQuietHoursAndFutureStamps) {
  const struct {
    const char* name;
    std::function<void(record::AgentState&)> change;
    std::optional<std::uint64_t> uptime;
    std::int64_t when;
    bool force;
    const char* kind;
  } cases[] = {
      {"defaults let alerts through quiet hours", [](record::AgentState&) {}, 500'000, kMorning,
       false, "long_uptime"},
      {"uptime below five days", [](record::AgentState&) {}, 431'999, kMorning, false, "high_ram"},
      {"long uptime switched off",
       [](record::AgentState& s) { s.notification_settings.smart_alerts.long_uptime = false; },
       500'000, kMorning, false, "high_ram"},
      {"RAM off, uptime unknown",
       [](record::AgentState& s) { s.notification_settings.smart_alerts.high_ram = false; },
       std::nullopt, kMorning, false, "high_cpu"},
      {"all off",
       [](record::AgentState& s) { s.notification_settings.smart_alerts.enabled = false; }, 500'000,
       kMorning, true, "none"},
      {"quiet at 08:59",
       [](record::AgentState& s) {
         s.notification_settings.smart_alerts.bypass_quiet_hours = false;
       },
       500'000, kMorning, false, "none"},
      {"quiet at 08:59, forced",
       [](record::AgentState& s) {
         s.notification_settings.smart_alerts.bypass_quiet_hours = false;
       },
       500'000, kMorning, true, "long_uptime"},
      {"not quiet at 09:00",
       [](record::AgentState& s) {
         s.notification_settings.smart_alerts.bypass_quiet_hours = false;
       },
       500'000, kMorning + 60, false, "long_uptime"},
      {"a stamp ahead of the clock has expired",
       [](record::AgentState& s) { s.smart_alert_cooldowns.last_long_uptime = kMorning + 3600; },
       500'000, kMorning, false, "long_uptime"},
      {"a stamp an hour back holds",
       [](record::AgentState& s) { s.smart_alert_cooldowns.last_long_uptime = kMorning - 3600; },
       500'000, kMorning, false, "high_ram"},
  };
  for (const auto& c : cases) {
    // Starts from the defaults on every row, so a switch turned off or a cooldown stamped by one
    // row does not reach the next.
    store(c.change);
    uptime = c.uptime;
    clock->set_unix(c.when);
    EXPECT_EQ(fired(c.force), c.kind) << c.name;
  }
}

TEST_F(SmartAlertEvaluation, RecordIsWrittenOnlyWhenAnAlertFires) {
  // Empty windows and an uptime of 1000 seconds leave no check that could fire, with or without
  // force.
  for (LoadWindow* w : {&ram, &cpu, &gpu}) w->clear();
  uptime = 1000;
  const std::string before = testing::read_file(state_file());
  // The time is compared as well as the text, because rewriting the same bytes would go unnoticed
  // by the text alone.
  const auto mtime = std::filesystem::last_write_time(state_file());
  EXPECT_EQ(fired(), "none");
  EXPECT_EQ(fired(true), "none");
  EXPECT_EQ(testing::read_file(state_file()), before);
  EXPECT_EQ(std::filesystem::last_write_time(state_file()), mtime);

  // A record that cannot be written: the alert still comes, and the failure is logged.
  uptime = 500'000;
  // Replaces the permissions with read-only: the settings can still be loaded, but the new stamp
  // cannot be saved.
  std::filesystem::permissions(state_file(), std::filesystem::perms::owner_read);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(fired(), "long_uptime");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[smart-alerts] cooldown persist failed: Failed to write state: "));
  // The same kind again at the same clock time: the stamp was lost, so no cooldown holds it back.
  // With a writable record this call would have given high RAM.
  EXPECT_EQ(fired(), "long_uptime");
}

// The manual check evaluates with force, shows the alert and also returns it to the caller.
TEST_F(SmartAlertEvaluation, ForcedCheckShowsWhatFiresAndAnswersIt) {
  auto app = std::make_shared<RecordingApp>();
  FakePopup popup;
  const auto alert = finish(trigger_smart_alert_check(app, popup.shower(), readings()));
  ASSERT_TRUE(alert);
  EXPECT_EQ(json::dump_compact(serialize_smart_alert(*alert)),
            R"({"kind":"long_uptime","title":"Your device has been running for 5 days",)"
            R"("subtitle":"A restart can free memory and improve performance."})");
  ASSERT_EQ(popup.shown.size(), 1u);
  // The popup is shared with the agent's other messages, so the number fields are zero and the
  // mode tells that this is a smart alert.
  EXPECT_EQ(popup.shown[0], (AgentPopupPayload{"Your device has been running for 5 days",
                                               "A restart can free memory and improve "
                                               "performance.",
                                               0.0, 0.0, 0.0, 0, std::string("smart_alert")}));

  popup.error = "popup window missing";
  ::testing::internal::CaptureStderr();
  // The first check has just stamped this kind, yet it fires again, as a manual check ignores
  // cooldowns. A popup that fails is only logged, and the caller still gets the alert.
  EXPECT_EQ(finish(trigger_smart_alert_check(app, popup.shower(), readings()))->kind,
            "long_uptime");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[smart-alerts] manual trigger popup failed: popup window missing\n"));

  store([](record::AgentState& s) { s.notification_settings.smart_alerts.enabled = false; });
  EXPECT_EQ(finish(trigger_smart_alert_check(app, popup.shower(), readings())), std::nullopt);
  // The fake popup counts the refused attempt too, which makes two; the check with alerts switched
  // off did not try at all.
  EXPECT_EQ(popup.shown.size(), 2u);
}

TEST(SmartAlertSampler, OneSampleFillsTheWindowsAndTicksTheDeviceHealth) {
  testing::TempDir dir;
  const auto root = metrics::testing_support::copy_system_fixture("laptop", dir.path());
  // Between the two processor readings 300 of 1000 ticks are busy: 30 %.
  metrics::testing_support::TickingSleeper sleeper(
      root / "proc/stat", metrics::testing_support::proc_stat({{1300, 40500}, {1000, 38100}}));
  // The sampler writes to windows shared by the whole process, so samples left by another test
  // must go first.
  for (LoadWindow* w : {&ram_load_window(), &cpu_load_window(), &gpu_load_window()}) w->clear();
  std::vector<float> ticks;
  std::optional<float> gpu = 42.5f;
  // The steps hold references to the locals above, which lets the test take the GPU reading away
  // between two samples.
  const SmartAlertSamplerSteps steps{[&] { return gpu; }, [&](float cpu) { ticks.push_back(cpu); },
                                     [&](std::chrono::milliseconds d) { sleeper.sleep_for(d); }};
  platform::SystemInfo info{platform::SystemInfoSource(root)};
  // The starting counters. While the sampler waits, the sleeper puts the later ones in their
  // place: the first core gains 300 busy of 500 ticks and the second 0 of 500, so 300 of 1000
  // together.
  testing::write_file(root / "proc/stat",
                      metrics::testing_support::proc_stat({{1000, 40000}, {1000, 37600}}));
  sample_system_load(info, steps);
  // From here on there is no GPU reading. The window must then stay as it is, not receive a zero,
  // which is why it ends with one sample while the others have two.
  gpu.reset();
  sample_system_load(info, steps);

  // One wait of 250 ms per sample, between the two processor readings.
  EXPECT_THAT(sleeper.slept,
              ElementsAre(std::chrono::milliseconds(250), std::chrono::milliseconds(250)));
  // (16 GiB - 6.25 GiB available) / 16 GiB.
  EXPECT_THAT(ram_load_window().samples(), ElementsAre(60.9375f, 60.9375f));
  ASSERT_EQ(cpu_load_window().samples().size(), 2u);
  EXPECT_NEAR(cpu_load_window().samples()[0], 30.0f, 0.01f);
  EXPECT_THAT(gpu_load_window().samples(), ElementsAre(42.5f));
  ASSERT_EQ(ticks.size(), 2u);
  // The health tick gets the very value that went into the window, not a second measurement.
  EXPECT_EQ(ticks[0], cpu_load_window().samples()[0]);
}

TEST(SmartAlertChecker, WaitsAMinuteThenShowsHourlyWhatFires) {
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  // 08:59 lies in quiet hours, so the alert below also relies on the default that lets alerts
  // through.
  testing::ScopedClock clock{std::make_shared<core::FakeClock>(kMorning)};
  record::AgentState state = record::agent_state_default();
  state.notification_settings.smart_alerts.long_uptime = false;  // the machine's own uptime
  ASSERT_TRUE(record::write_agent_state(state));
  // With the processor and GPU windows empty and long uptime off, high RAM is the only kind that
  // can fire.
  for (LoadWindow* w : {&ram_load_window(), &cpu_load_window(), &gpu_load_window()}) w->clear();
  fill(ram_load_window(), std::vector<float>(15, 99.0f));

  // The script allows four sleeps and then stops the loop, which would otherwise run on.
  auto sleeper = std::make_shared<metrics::testing_support::ScriptedSleeper>(4, nullptr);
  metrics::testing_support::SleeperScope scope(sleeper);
  FakePopup popup;
  auto app = std::make_shared<RecordingApp>();
  EXPECT_EQ(
      metrics::testing_support::run_until_stopped(smart_alerts_check_loop(app, popup.shower())),
      true);
  using std::chrono::seconds;
  // The minute comes before the first check and the hour after each one, so three checks run in
  // all.
  EXPECT_THAT(sleeper->sleeps,
              ElementsAre(seconds(60), seconds(3600), seconds(3600), seconds(3600)));
  // The second check falls inside the cooldown of the first alert.
  ASSERT_EQ(popup.shown.size(), 1u);
  EXPECT_EQ(popup.shown[0].title, "RAM has stayed high");
  EXPECT_EQ(popup.shown[0].mode, std::string("smart_alert"));
}

}  // namespace
}  // namespace tovra::agent
