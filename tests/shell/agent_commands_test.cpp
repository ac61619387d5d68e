// The agent record's commands, called as a page calls them, against a temporary state folder.
#include "agent/agent_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/file_replace.hpp"
#include "platform/this_process.hpp"
#include "record/agent_state_store.hpp"
#include "shell/invoke.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test starts without a record file, because the state folder lies in a temporary folder of
// its own.
class AgentCommandsTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};

  // A missing answer is reported with EXPECT, as ASSERT cannot be used in a function that returns
  // a value. The empty outcome then stands in, so callers need no check of their own.
  testing::CallOutcome call(const std::string& command, const std::string& args = "{}") {
    auto outcome = testing::call_command(command, args);
    EXPECT_TRUE(outcome) << command << " gave no answer";
    return outcome.value_or(testing::CallOutcome{});
  }
  // Reads the file itself, not the store's copy, so tests see what really reached the disk. The
  // file must exist and be readable.
  record::AgentState stored() const {
    return *record::deserialize_agent_state(testing::read_file(record::agent_state_path()));
  }
  // Each result carries 10 g and 0.5 kWh, so lifetime totals are multiples of these. The time goes
  // in as given and need not be a real one: some tests use names such as run3 to tell runs apart.
  static std::string scan_result(const std::string& at) {
    return R"({"files":[],"startup":[],"processes":[],"system":{"cpu_temp_c":null,"ram_used_percent":1.0,)"
           R"("disk_used_percent":2.0,"battery_health_percent":null,"uptime_hours":3.0,"overall_health":"good",)"
           R"("ram_band":"healthy","disk_band":"healthy","uptime_band":"healthy"},)"
           R"("total_co2_savings_g":10.0,"total_energy_savings_kwh":0.5,"total_size_bytes":0,"scanned_at":")" +
           at + R"("})";
  }
};

TEST_F(AgentCommandsTest, GetAgentStateCreatesTheFileWithTheDefaults) {
  const auto outcome = call("get_agent_state");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  record::AgentState expected = record::agent_state_default();
  // The stored default differs from the plain one in this flag, which the first read raises.
  expected.stats_reset_v1 = true;
  EXPECT_EQ(outcome.text, record::agent_state_to_json(expected));
  EXPECT_EQ(stored(), expected);
}

TEST_F(AgentCommandsTest, SaveAgentStateKeepsTheRunsAndTheHostsOwnFields) {
  // A real run comes first, so that the run fields hold values a page's copy could damage.
  ASSERT_TRUE(
      call("save_agent_run", R"({"result":)" + scan_result("2026-12-14T10:00:00Z") + "}").ok);
  // These fields are filled by the host, not by a page; they go in through the store because no
  // page command sets them directly.
  ASSERT_TRUE(record::AgentStateStore::instance().update([](record::AgentState& s) {
    s.daily_metrics.cpu_joules["2026-12-14"] = 99;
    s.last_daily_summary_date = "2026-12-14";
    s.smart_alert_cooldowns.last_high_ram = 123;
    s.counted_findings = {"00ff00ff00ff00ff"};
  }));
  const record::AgentState before = stored();
  // The page's copy mixes three kinds of fields: settings the save must take over, fields it must
  // leave alone, and flags that may only go up.
  record::AgentState page = record::agent_state_default();
  page.schedule = "biweekly";
  page.trust_files = "auto";
  page.file_filter = {{"/only"}, 1, 2};
  page.user_grid_intensity_g_per_kwh = -4;  // the intensity and the notification settings have
  page.notification_settings.quiet_hours.enabled = false;  // commands of their own
  page.stats_reset_v1 = false;                             // a flag is never lowered
  page.notification_defaults_v2 = false;
  // A copy from before the run, or made up: the recorded runs stand.
  for (int i = 1; i <= 7; ++i) page.history.push_back({std::to_string(i), 1, 1, 1, 1});
  page.last_run = "7";
  page.first_run = "1";
  // The made-up totals lie on both sides of the recorded ones: 99 runs against 1, but 1 g against
  // 10. So neither taking the larger value nor taking the page's would pass.
  page.lifetime_runs = 99;
  page.lifetime_co2_savings_g = 1;
  page.lifetime_energy_savings_kwh = 2;
  page.counted_findings.clear();  // a page that knows nothing of them
  auto value = json::parse(record::agent_state_to_json(page));
  auto& members = value->members();
  // A page may leave the metrics out altogether. An absent member must leave the stored metrics as
  // they are, not empty them.
  std::erase_if(members, [](const auto& m) { return m.first == "daily_metrics"; });
  const auto outcome =
      call("save_agent_state", R"({"state":)" + json::dump_compact(json::to_ordered(*value)) + "}");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, "null");

  const record::AgentState s = stored();
  EXPECT_EQ(s.schedule, "biweekly");
  EXPECT_EQ(s.trust_files, "auto");
  EXPECT_EQ(s.file_filter, (record::FileFilter{{"/only"}, 1, 2}));
  EXPECT_EQ(s.user_grid_intensity_g_per_kwh, before.user_grid_intensity_g_per_kwh);
  EXPECT_EQ(s.notification_settings, before.notification_settings);
  // The seven invented entries are dropped, not merged with the recorded run.
  EXPECT_EQ(s.history, before.history);
  EXPECT_EQ(s.last_run, "2026-12-14T10:00:00Z");
  EXPECT_EQ(s.first_run, "2026-12-14T10:00:00Z");
  EXPECT_EQ(s.lifetime_runs, 1u);
  EXPECT_EQ(s.lifetime_co2_savings_g, 10.0);
  EXPECT_EQ(s.lifetime_energy_savings_kwh, 0.5);
  EXPECT_EQ(s.counted_findings, before.counted_findings);
  EXPECT_TRUE(s.stats_reset_v1);
  EXPECT_TRUE(s.notification_defaults_v2);
  EXPECT_EQ(s.daily_metrics.cpu_joules.at("2026-12-14"), 99.0);
  EXPECT_EQ(s.last_daily_summary_date, "2026-12-14");
  EXPECT_EQ(s.smart_alert_cooldowns.last_high_ram, 123);
}

TEST_F(AgentCommandsTest, APageSaveKeepsWhatOtherCommandsChangedSinceThePageRead) {
  // From here on this copy grows stale: the next two commands change the record behind the page's
  // back.
  const auto read = call("get_agent_state");  // the page's copy
  ASSERT_TRUE(read.ok);
  ASSERT_TRUE(call("set_user_grid_intensity", R"({"gPerKwh":300})").ok);
  ASSERT_TRUE(
      call("update_notification_settings",
           R"({"settings":{"smart_alerts":{"high_gpu":false},"quiet_hours":{"start":"22:00"}}})")
          .ok);
  auto value = json::parse(read.text);
  ASSERT_TRUE(value);
  // Only the schedule is edited; everything else goes back as first read, including the old
  // intensity and notification settings.
  for (auto& [key, member] : value->members())
    if (key == "schedule") member = json::Value::string("daily");
  ASSERT_TRUE(
      call("save_agent_state", R"({"state":)" + json::dump_compact(json::to_ordered(*value)) + "}")
          .ok);
  const auto s = stored();
  EXPECT_EQ(s.schedule, "daily");
  EXPECT_EQ(s.user_grid_intensity_g_per_kwh, 300.0);
  EXPECT_FALSE(s.notification_settings.smart_alerts.high_gpu);
  EXPECT_EQ(s.notification_settings.quiet_hours.start, "22:00");
}

TEST_F(AgentCommandsTest, AnImplausibleGridIntensityFromThePageIsNeverStored) {
  ASSERT_TRUE(call("set_user_grid_intensity", R"({"gPerKwh":412.5})").ok);
  // One value below the range, one far above it and one just over the limit of 2000.
  for (const char* value : {"-5", "1e308", "2001"}) {
    const auto saved = call(
        "save_agent_state",
        std::string(R"({"state":{"schedule":"weekly","trust_files":"ask","trust_startup":"ask",)"
                    R"("trust_processes":"ask","trust_system":"ask","history":[],)"
                    R"("user_grid_intensity_g_per_kwh":)") +
            value + "}}");
    // The save as a whole succeeds. Only the intensity is passed over, and 412.5 stays.
    ASSERT_TRUE(saved.ok) << value << ": " << saved.text;
    EXPECT_EQ(stored().user_grid_intensity_g_per_kwh, 412.5) << value;
  }
}

TEST_F(AgentCommandsTest, ARunWithImplausibleSavingsIsRefusedAndLaterRunsAreRecorded) {
  ASSERT_TRUE(
      call("save_agent_run", R"({"result":)" + scan_result("2026-12-14T10:00:00Z") + "}").ok);
  // The raw text is kept, so that a rewrite with even one different byte would show.
  const std::string before = testing::read_file(record::agent_state_path());
  const struct {
    std::string from, to, field;
  } cases[] = {
      {R"("total_co2_savings_g":10.0)", R"("total_co2_savings_g":-5)", "total_co2_savings_g"},
      {R"("total_co2_savings_g":10.0)", R"("total_co2_savings_g":1e308)", "total_co2_savings_g"},
      {R"("total_energy_savings_kwh":0.5)", R"("total_energy_savings_kwh":-0.1)",
       "total_energy_savings_kwh"},
      {R"("total_energy_savings_kwh":0.5)", R"("total_energy_savings_kwh":1e308)",
       "total_energy_savings_kwh"},
  };
  for (const auto& c : cases) {
    std::string result = scan_result("bad");
    // The text to replace must occur in scan_result exactly as written: if it is not found,
    // replace throws out_of_range.
    result.replace(result.find(c.from), c.from.size(), c.to);
    // The second attempt shows that a refusal leaves nothing behind that would change the next
    // answer.
    for (int twice = 0; twice < 2; ++twice) {
      const auto outcome = call("save_agent_run", R"({"result":)" + result + "}");
      EXPECT_FALSE(outcome.ok) << c.to;
      EXPECT_EQ(outcome.text,
                "Failed to record run: " + c.field + " must be a number from 0 to 1e15");
    }
    EXPECT_EQ(testing::read_file(record::agent_state_path()), before) << c.to;
  }
  const auto later =
      call("save_agent_run", R"({"result":)" + scan_result("2026-12-15T10:00:00Z") + "}");
  ASSERT_TRUE(later.ok) << later.text;
  // The first run plus this one: the eight refused attempts add neither to the count nor to the 20
  // g.
  EXPECT_EQ(stored().lifetime_runs, 2u);
  EXPECT_EQ(stored().lifetime_co2_savings_g, 20.0);
}

// A page's save sends back a whole record that may be several runs old, while another thread
// records runs. The save must merge with the record as it is now; writing the copy as read would
// wipe out runs recorded in between.
TEST_F(AgentCommandsTest, PageSavesWhileRunsAreRecordedLoseNoRun) {
  ASSERT_TRUE(call("get_agent_state").ok);
  constexpr int kRuns = 20;
  std::atomic<bool> recording{true};
  std::atomic<int> acknowledged{0};
  // The thread only counts its successes; the check on them waits until it has been joined.
  std::thread recorder([&] {
    for (int i = 0; i < kRuns; ++i) {
      const auto outcome = testing::call_command(
          "save_agent_run", R"({"result":)" + scan_result("run" + std::to_string(i)) + "}");
      if (outcome && outcome->ok) ++acknowledged;
    }
    // Set after the last run, so the page keeps saving for as long as runs are still arriving.
    recording = false;
  });
  // The page as it saves a setting: it reads the record, then sends the whole copy back.
  int saves = 0;
  bool failed = false;
  // At least two saves are made even if the recorder finishes first. A refused save ends the loop,
  // which could otherwise wait for ever for the second success.
  while (!failed && (recording || saves < 2)) {
    const auto read = call("get_agent_state");
    auto value = json::parse(read.text);
    // Leaves the loop with break, not with ASSERT: returning while the recorder is still joinable
    // would end the whole program.
    if (!read.ok || !value) {
      ADD_FAILURE() << read.text;
      break;
    }
    // Even save numbers write daily, odd ones weekly. The number grows only on success, so the
    // last stored value can be worked out from it.
    for (auto& [key, member] : value->members())
      if (key == "schedule") member = json::Value::string(saves % 2 == 0 ? "daily" : "weekly");
    const auto saved = call("save_agent_state",
                            R"({"state":)" + json::dump_compact(json::to_ordered(*value)) + "}");
    failed = !saved.ok;
    EXPECT_TRUE(saved.ok) << saved.text;
    if (saved.ok) ++saves;
  }
  // Must come before the first ASSERT, and makes the recorder's results final.
  recorder.join();

  ASSERT_EQ(acknowledged.load(), kRuns);
  const auto s = stored();
  // The lifetime count covers all 20 runs, although the history keeps only the newest ones.
  EXPECT_EQ(s.lifetime_runs, std::uint64_t{kRuns}) << saves << " page saves";
  EXPECT_EQ(s.lifetime_co2_savings_g, 10.0 * kRuns);
  EXPECT_EQ(s.last_run, "run" + std::to_string(kRuns - 1));
  EXPECT_EQ(s.first_run, "run0");
  ASSERT_EQ(s.history.size(), record::kAgentHistoryLimit);
  // The history holds run15 to run19, so its oldest entry is run15.
  EXPECT_EQ(s.history.front().scanned_at, "run" + std::to_string(kRuns - 5));
  // Saves are numbered from 0, so after an odd number of them the last one was even and wrote
  // daily.
  EXPECT_EQ(s.schedule, saves % 2 == 1 ? "daily" : "weekly");
}

TEST_F(AgentCommandsTest, SaveAgentStateWithoutScheduleChangesNothing) {
  // Creates the file, so that there is a text to compare with after the refused save.
  call("get_agent_state");
  const std::string before = testing::read_file(record::agent_state_path());
  const auto outcome = call("save_agent_state", R"({"state":{"trust_files":"auto"}})");
  EXPECT_FALSE(outcome.ok);
  EXPECT_THAT(outcome.text, HasSubstr("missing field `schedule`"));
  EXPECT_EQ(testing::read_file(record::agent_state_path()), before);
}

TEST_F(AgentCommandsTest, SaveAgentRunRecordsTheRun) {
  const auto outcome =
      call("save_agent_run", R"({"result":)" + scan_result("2026-12-14T10:00:00Z") + "}");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  const auto s = stored();
  EXPECT_EQ(outcome.text, record::agent_state_to_json(s));
  EXPECT_EQ(s.last_run, "2026-12-14T10:00:00Z");
  EXPECT_EQ(s.lifetime_runs, 1u);
  // A result without its members is refused, not recorded as an empty run.
  EXPECT_FALSE(call("save_agent_run", R"({"result":{}})").ok);
}

TEST_F(AgentCommandsTest, ResetFileFilterRestoresTheDefault) {
  // The schedule is changed along with the filter, to show that the reset touches the filter
  // alone.
  ASSERT_TRUE(record::AgentStateStore::instance().update([](record::AgentState& s) {
    s.file_filter = {{"/only"}, 1, 1};
    s.schedule = "daily";
  }));
  const auto outcome = call("reset_file_filter");
  ASSERT_TRUE(outcome.ok);
  const auto s = stored();
  EXPECT_EQ(s.file_filter, record::file_filter_default());
  EXPECT_EQ(s.schedule, "daily");
  EXPECT_EQ(outcome.text, record::agent_state_to_json(s));
}

TEST_F(AgentCommandsTest, SetUserGridIntensityKeepsPlausibleValuesAndZeroClears) {
  // Both ends of the range: 2000 is still accepted, and 5e-324, the smallest positive double, is
  // stored and not taken for zero. Negative zero equals zero and clears the value.
  const struct {
    const char* value;
    std::optional<double> stored;
  } cases[] = {{"386", 386.0},   {"0.5", 0.5},        {"5e-324", 5e-324},
               {"2000", 2000.0}, {"0", std::nullopt}, {"-0.0", std::nullopt}};
  for (const auto& c : cases) {
    const auto outcome =
        call("set_user_grid_intensity", std::string(R"({"gPerKwh":)") + c.value + "}");
    ASSERT_TRUE(outcome.ok) << c.value << ": " << outcome.text;
    EXPECT_EQ(stored().user_grid_intensity_g_per_kwh, c.stored) << c.value;
  }
  // The last row cleared the intensity, which is written as an explicit null and not left out.
  EXPECT_THAT(testing::read_file(record::agent_state_path()),
              HasSubstr("\"user_grid_intensity_g_per_kwh\": null"));
}

TEST_F(AgentCommandsTest, SetUserGridIntensityRefusesImplausibleValues) {
  ASSERT_TRUE(call("set_user_grid_intensity", R"({"gPerKwh":412.5})").ok);
  const std::string before = testing::read_file(record::agent_state_path());
  // 2000.001 lies just above the limit and -1e-300 just below zero: neither is rounded to the
  // nearest permitted value.
  for (const char* value : {"1e308", "2000.001", "-5", "-1e-300"}) {
    const auto outcome =
        call("set_user_grid_intensity", std::string(R"({"gPerKwh":)") + value + "}");
    EXPECT_FALSE(outcome.ok) << value;
    EXPECT_EQ(outcome.text,
              "Failed to set grid intensity: it must be a number from 0 to 2,000 g CO2/kWh")
        << value;
    EXPECT_EQ(testing::read_file(record::agent_state_path()), before) << value;
  }
  // Non-finite values cannot come as JSON; the body refuses them too.
  for (double value : {std::numeric_limits<double>::infinity(), std::nan("")})
    EXPECT_FALSE(agent::set_user_grid_intensity(value)) << value;
  // NaN is neither below 0 nor above 2000, so a check that only looks for values outside the range
  // would let it through.
  EXPECT_EQ(testing::read_file(record::agent_state_path()), before);
}

TEST_F(AgentCommandsTest, NotificationSettingsFromFlatKeysAreStoredNested) {
  const auto outcome =
      call("update_notification_settings",
           R"({"settings":{"smart_alerts_enabled":false,"smart_alert_high_gpu":true}})");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  // The command that reads gives the nested form although flat keys were sent; what was not sent
  // comes from the stored settings.
  const auto answer = call("get_notification_settings");
  EXPECT_EQ(
      answer.text,
      R"({"daily_summary":{"enabled":true,"time":"09:15"},"smart_alerts":{"enabled":false,)"
      R"("long_uptime":true,"high_ram":true,"high_cpu":true,"high_gpu":true,"bypass_quiet_hours":true},)"
      R"("quiet_hours":{"enabled":true,"start":"20:00","end":"09:00"}})");
}

TEST_F(AgentCommandsTest, UpdateNotificationSettingsChangesOnlyWhatItIsGiven) {
  // The starting values differ from the defaults, so a member that falls back to its default in a
  // later row is noticed.
  ASSERT_TRUE(call("update_notification_settings",
                   R"({"settings":{"daily_summary":{"enabled":false,"time":"07:30"},)"
                   R"("quiet_hours":{"enabled":true,"start":"21:00","end":"06:45"}}})")
                  .ok);
  // Expectations build up: each row's change is applied to this one object, so the rows depend on
  // their order.
  record::NotificationSettings expected = stored().notification_settings;
  // The settings reader on its own turns high_gpu off when nothing is given. With it on at the
  // start, the empty rows show that an update does not do so.
  ASSERT_TRUE(expected.smart_alerts.high_gpu);  // switched on by the migrations
  ASSERT_EQ(expected.quiet_hours.start, "21:00");
  const struct {
    const char* settings;
    std::function<void(record::NotificationSettings&)> change;
  } cases[] = {
      {"{}", [](auto&) {}},
      {"[]", [](auto&) {}},
      {R"({"quiet_hours":null,"daily_summary":null})", [](auto&) {}},
      {R"({"quiet_hours":{"enabled":false}})", [](auto& n) { n.quiet_hours.enabled = false; }},
      {R"({"smart_alert_high_ram":false})", [](auto& n) { n.smart_alerts.high_ram = false; }},
      {R"({"daily_summary_enabled":true})", [](auto& n) { n.daily_summary.enabled = true; }},
      {R"({"smart_alerts":{"high_cpu":false},"smart_alert_high_gpu":false})",
       [](auto& n) { n.smart_alerts.high_cpu = false; }},  // the section wins over a flat key
      {R"({"quiet_hours":[true,"23:00"]})",
       [](auto& n) {
         // The two-element array leaves the end at 06:45. enabled has to be set here because an
         // earlier row turned it off.
         n.quiet_hours.enabled = true;
         n.quiet_hours.start = "23:00";
       }},
  };
  for (const auto& c : cases) {
    const auto outcome =
        call("update_notification_settings", std::string(R"({"settings":)") + c.settings + "}");
    ASSERT_TRUE(outcome.ok) << c.settings << ": " << outcome.text;
    c.change(expected);
    EXPECT_EQ(stored().notification_settings, expected) << c.settings;
  }
}

TEST_F(AgentCommandsTest, UpdateNotificationSettingsRefusesImpossibleTimes) {
  ASSERT_TRUE(call("get_agent_state").ok);
  const std::string before = testing::read_file(record::agent_state_path());
  // The last row has two impossible times, and the complaint names the daily summary's, which is
  // checked before the quiet hours.
  const struct {
    const char* settings;
    const char* complaint;
  } cases[] = {
      {R"({"quiet_hours":{"start":"25:99"}})", R"(quiet_hours.start "25:99")"},
      {R"({"quiet_hours":{"end":"soon"}})", R"(quiet_hours.end "soon")"},
      {R"({"daily_summary":{"time":"9:60"}})", R"(daily_summary.time "9:60")"},
      {R"({"daily_summary":{"time":""},"quiet_hours":{"start":"24:00"}})",
       R"(daily_summary.time "")"},
  };
  for (const auto& c : cases) {
    const auto outcome =
        call("update_notification_settings", std::string(R"({"settings":)") + c.settings + "}");
    EXPECT_FALSE(outcome.ok) << c.settings;
    EXPECT_EQ(outcome.text, std::string("Failed to update notification settings: ") + c.complaint +
                                " is not a time of day (HH:MM)");
    // A refused update writes nothing, not even the members that were in order.
    EXPECT_EQ(testing::read_file(record::agent_state_path()), before) << c.settings;
  }
  // Times of day at the edges are kept as given.
  ASSERT_TRUE(call("update_notification_settings",
                   R"({"settings":{"quiet_hours":{"start":"00:00","end":"23:59"}}})")
                  .ok);
  EXPECT_EQ(stored().notification_settings.quiet_hours.end, "23:59");
}

TEST_F(AgentCommandsTest, WriteFailuresRejectEveryChangingCommand) {
  std::filesystem::create_directories(record::agent_state_path());  // a folder where the file goes
  // Even an update with no settings must report the failure, because it writes the record as well.
  const std::pair<const char*, std::string> changing[] = {
      {"save_agent_state", R"({"state":[null,"manual","ask","ask","ask","ask",[]]})"},
      {"save_agent_run", R"({"result":)" + scan_result("t") + "}"},
      {"reset_file_filter", "{}"},
      {"set_user_grid_intensity", R"({"gPerKwh":1})"},
      {"update_notification_settings", R"({"settings":{}})"},
  };
  for (const auto& [command, args] : changing) {
    const auto outcome = call(command, args);
    EXPECT_FALSE(outcome.ok) << command;
    EXPECT_THAT(outcome.text, StartsWith("Failed to write state: ")) << command;
  }
  // Reading still succeeds although the record cannot be written: the failure counts only for
  // commands that change something.
  EXPECT_TRUE(call("get_agent_state").ok);
  EXPECT_TRUE(call("get_notification_settings").ok);
}

TEST_F(AgentCommandsTest, AHeldRecordLockStallsOnlyTheRecordsCommands) {
  ASSERT_EQ(call("get_agent_state").ok, true);
  auto lock_path = record::agent_state_path();
  // The ending is added to the full file name, so the lock lies beside the record; this must be
  // the same path the store locks, or nothing would be held up.
  lock_path += ".lock";
  // Declared outside the block, so the calls can still be awaited after the lock is released.
  std::vector<std::future<testing::CallOutcome>> waiting;
  {
    // Another process holding the record's lock, as a slow writer would.
    auto held = platform::ExclusiveFileLock::acquire(lock_path);
    ASSERT_TRUE(held) << held.error();
    // More calls than the runtime has workers.
    for (const char* command : {"get_agent_state", "get_notification_settings", "reset_file_filter",
                                "get_agent_state", "get_agent_state", "get_notification_settings"})
      waiting.push_back(testing::start_call(command, "{}"));
    // A command that does not touch the record is still answered at once.
    auto other = testing::start_call("send_support_email", "{}");
    ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The call is refused with these arguments; what matters is that it answers while the record's
    // commands are stuck.
    EXPECT_FALSE(other.get().ok);
    // A wait of zero only asks whether the answer is there. None may be, since all six need the
    // lock.
    for (auto& w : waiting)
      EXPECT_EQ(w.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  }
  // The lock was released at the end of the block, so every waiting call must now finish and
  // succeed.
  for (auto& w : waiting) {
    ASSERT_EQ(w.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(w.get().ok);
  }
}

// Separate processes share no memory, so only a lock that works between processes keeps one from
// overwriting another's run.
TEST_F(AgentCommandsTest, SeveralCliProcessesSavingRunsAtOnceAreAllCounted) {
  if (!testing::windows_services_are_stand_ins())
    GTEST_SKIP() << "the test's folders are redirected inside this process only; a second "
                    "process would work in the user's own";
  // The command-line program is built beside this one, with the same file-name ending.
  const std::filesystem::path self = platform::executable_path().value_or("");
  const std::filesystem::path cli = self.parent_path() / ("tovra-cli" + self.extension().string());
  std::vector<std::thread> processes;
  std::atomic<int> succeeded{0};
  for (int i = 0; i < 6; ++i) {
    // i is captured by value: the loop goes on changing it while the threads start.
    processes.emplace_back([&, i] {
      const std::string args[] = {"invoke", "save_agent_run",
                                  R"({"result":)" + scan_result("run" + std::to_string(i)) + "}"};
      auto r = platform::run_child(cli, args);
      if (r.exit_code == 0) ++succeeded;
    });
  }
  // All processes must have ended before the file is read, and the threads must be joined before
  // they are destroyed.
  for (auto& p : processes) p.join();
  EXPECT_EQ(succeeded.load(), 6);
  // Six successes alone would not do: a process could report success and still have its run
  // overwritten. The six counted runs and 6 * 10 g show that none was lost.
  EXPECT_EQ(stored().lifetime_runs, 6u);
  EXPECT_EQ(stored().lifetime_co2_savings_g, 60.0);
}

}  // namespace
}  // namespace tovra::shell
