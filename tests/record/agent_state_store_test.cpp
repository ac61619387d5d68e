/*
 * Drives the process-wide record store against real files in a temporary folder and checks what a
 * load returns, what ends up on disk and what is logged. Many tests put a chosen text in the
 * record's file, load or update it, and compare both the returned state and the bytes left behind.
 * Loading applies migrations to old records and leaves a file it cannot read alone; the next
 * update moves such a file aside before writing. The later tests give the same singleton a
 * deferral window on a fake clock, so each must switch it off afterwards.
 */
#include "record/agent_state_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <set>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/this_process.hpp"
#include "support/scoped_settings.hpp"
#include "support/temp_env.hpp"

namespace tovra::record {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The store is a singleton, so tests are kept apart by their folders: each gets a fresh temporary
// directory that the record's path resolves into. dir has to be declared before folders, which is
// built from its path; destruction runs the other way round.
class AgentStateStoreTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::IsolatedFolders folders{dir.path()};
  AgentStateStore& store = AgentStateStore::instance();

  std::filesystem::path file() const {
    return folders.config_home() / "Tovra" / "agent_state.json";
  }
  // Collects the files that an update set aside, in whatever order the directory yields them. The
  // iterator throws when the folder does not exist, so call this after something has been written
  // there.
  std::vector<std::filesystem::path> aside_files() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(file().parent_path()))
      if (e.path().filename().string().starts_with("agent_state.json.bad-"))
        out.push_back(e.path());
    return out;
  }
};

TEST_F(AgentStateStoreTest, LivesUnderRoamingThenLocalThenWorkingFolder) {
  EXPECT_EQ(agent_state_path(), file());
  const std::filesystem::path roaming = "/r", local = "/l";
  EXPECT_EQ(agent_state_path_in(roaming, local), "/r/Tovra/agent_state.json");
  EXPECT_EQ(agent_state_path_in(std::nullopt, local), "/l/Tovra/agent_state.json");
  EXPECT_EQ(agent_state_path_in(std::nullopt, std::nullopt), "./Tovra/agent_state.json");
}

TEST_F(AgentStateStoreTest, FirstLoadWritesMigratedDefaultsAndTheSecondWritesNothing) {
  const AgentState first = load_agent_state();
  // The default record still lacks stats_reset_v1, so a first load has one migration to run and
  // something to write.
  AgentState expected = agent_state_default();
  expected.stats_reset_v1 = true;
  EXPECT_EQ(first, expected);
  const std::string text = testing::read_file(file());
  EXPECT_EQ(text, agent_state_to_pretty_json(expected));
  EXPECT_THAT(text, StartsWith("{\n  \"last_run\""));

  // Whole seconds, which every file system keeps as they are (NTFS counts in 100 ns).
  const auto old_time = std::chrono::floor<std::chrono::seconds>(
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // The file is backdated by an hour because two writes in quick succession could carry the same
  // time stamp; a rewrite by the second load would bring the time back to now.
  std::filesystem::last_write_time(file(), old_time);
  EXPECT_EQ(load_agent_state(), expected);
  EXPECT_EQ(std::filesystem::last_write_time(file()), old_time);
}

TEST_F(AgentStateStoreTest, LegacyRecordIsResetOnceKeepingTheRunCount) {
  // The notification flags come from the default and are already set, so high_ram, switched off
  // below, must come back still off: only the statistics reset is due.
  AgentState legacy = agent_state_default();
  legacy.stats_reset_v1 = false;
  legacy.history = {{"a", 1, 1, 1, 1}, {"b", 1, 1, 1, 1}, {"c", 1, 1, 1, 1}};
  legacy.lifetime_co2_savings_g = 1200;
  legacy.lifetime_energy_savings_kwh = 3.5;
  legacy.lifetime_runs = 7;
  legacy.notification_settings.smart_alerts.high_ram = false;
  testing::write_file(file(), agent_state_to_pretty_json(legacy));

  // The 1200 g and 3.5 kWh go to zero and the three history entries vanish, while the 7 runs stay.
  AgentState expected = legacy;
  expected.stats_reset_v1 = true;
  expected.history.clear();
  expected.lifetime_co2_savings_g = 0;
  expected.lifetime_energy_savings_kwh = 0;
  EXPECT_EQ(load_agent_state(), expected);
  // The reset has to reach the file as well, or the next load would run it again and wipe whatever
  // had been gathered since.
  EXPECT_EQ(*deserialize_agent_state(testing::read_file(file())), expected);
}

TEST_F(AgentStateStoreTest, NotificationMigrationsSwitchOnlyTheirSettings) {
  AgentState stored = agent_state_default();
  // With the statistics reset already done, a difference after a load comes from the notification
  // migrations.
  stored.stats_reset_v1 = true;
  auto& alerts = stored.notification_settings.smart_alerts;
  alerts.high_gpu = false;
  alerts.high_ram = false;
  alerts.bypass_quiet_hours = false;
  stored.notification_settings.daily_summary.time = "07:30";

  // Only v3 missing: high_gpu switched on, the rest as stored.
  auto without_v3 = json::parse(agent_state_to_json(stored));
  // The flag is taken out of the parsed text because an AgentState cannot express a missing
  // member. A missing flag reads as false, which is what makes the migration due.
  auto& members = without_v3->members();
  std::erase_if(members, [](const auto& m) { return m.first == "notification_defaults_v3"; });
  testing::write_file(file(), json::dump_pretty(json::to_ordered(*without_v3)));
  AgentState expected = stored;
  // The v3 flag is true in stored, so the comparison also checks that the migration sets it.
  expected.notification_settings.smart_alerts.high_gpu = true;
  EXPECT_EQ(load_agent_state(), expected);

  // Only v2 false: the flag flips, no setting changes.
  stored.notification_defaults_v2 = false;
  testing::write_file(file(), agent_state_to_pretty_json(stored));
  // high_gpu is still false here, since only the copy in expected was changed above, and with the
  // v3 flag present it must stay false.
  expected = stored;
  expected.notification_defaults_v2 = true;
  EXPECT_EQ(load_agent_state(), expected);

  // v1 false: daily summary and four alert switches on; high_gpu and bypass kept.
  stored.notification_defaults_v1 = false;
  // v2 goes back to true so that v1 is the one migration due.
  stored.notification_defaults_v2 = true;
  stored.notification_settings.daily_summary.enabled = false;
  stored.notification_settings.smart_alerts.enabled = false;
  testing::write_file(file(), agent_state_to_pretty_json(stored));
  AgentState loaded = load_agent_state();
  EXPECT_TRUE(loaded.notification_settings.daily_summary.enabled);
  EXPECT_EQ(loaded.notification_settings.daily_summary.time, "07:30");
  EXPECT_TRUE(loaded.notification_settings.smart_alerts.enabled);
  EXPECT_TRUE(loaded.notification_settings.smart_alerts.high_ram);
  EXPECT_FALSE(loaded.notification_settings.smart_alerts.high_gpu);
  EXPECT_FALSE(loaded.notification_settings.smart_alerts.bypass_quiet_hours);
}

TEST_F(AgentStateStoreTest, LegacyFlatNotificationKeysAreRead) {
  AgentState stored = agent_state_default();
  stored.stats_reset_v1 = true;
  auto value = json::parse(agent_state_to_json(stored));
  // Swaps the nested settings object for the flat form, which has just the two switches. The
  // version flags beside it are already set, so no migration turns the alerts back on and hides
  // what the reader made of them.
  for (auto& [key, member] : value->members()) {
    if (key == "notification_settings")
      member = *json::parse(R"({"daily_summary_enabled":false,"smart_alerts_enabled":false})");
  }
  testing::write_file(file(), json::dump_pretty(json::to_ordered(*value)));
  const AgentState loaded = load_agent_state();
  EXPECT_FALSE(loaded.notification_settings.daily_summary.enabled);
  EXPECT_FALSE(loaded.notification_settings.smart_alerts.enabled);
  EXPECT_FALSE(loaded.notification_settings.smart_alerts.high_gpu);
  // The flat form says nothing about quiet hours, so they take their default.
  EXPECT_EQ(loaded.notification_settings.quiet_hours.start, "20:00");
}

TEST_F(AgentStateStoreTest, TrailingWhiteSpaceIsFineAndOtherTextIsNot) {
  AgentState stored = agent_state_default();
  stored.stats_reset_v1 = true;
  stored.schedule = "daily";
  testing::write_file(file(), agent_state_to_pretty_json(stored) + "\n \r\n\t");
  EXPECT_EQ(load_agent_state().schedule, "daily");
  // The stray brace makes the whole text unreadable, so the load falls back to the default
  // schedule although a complete record stands before it.
  testing::write_file(file(), agent_state_to_pretty_json(stored) + "\n}");
  EXPECT_EQ(load_agent_state().schedule, "manual");
}

TEST_F(AgentStateStoreTest, UnreadableFileIsKeptAndMovedAsideBeforeTheNextWrite) {
  const std::string torn = "{\n  \"last_run\": null,\n  \"schedule\": \"dai";
  testing::write_file(file(), torn);

  const AgentState loaded = load_agent_state();
  EXPECT_EQ(loaded.schedule, "manual");
  EXPECT_EQ(testing::read_file(file()), torn);  // loading never overwrites the user's bytes
  EXPECT_TRUE(aside_files().empty());

  ::testing::internal::CaptureStderr();
  // Nothing can be taken over from the torn text, so the update starts from the defaults, and it
  // is this write that moves the old bytes aside.
  auto updated = store.update([](AgentState& s) { s.schedule = "weekly"; });
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(updated) << updated.error();
  const auto aside = aside_files();
  // This must be an ASSERT, since aside[0] below would be out of range on an empty list.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testing::read_file(aside[0]), torn);
  EXPECT_THAT(log, StartsWith("[agent] "));
  EXPECT_THAT(log, HasSubstr(aside[0].filename().string()));
  EXPECT_EQ(load_agent_state().schedule, "weekly");
}

TEST_F(AgentStateStoreTest, AnOversizeFileIsNotReadAndIsMovedAsideBeforeTheNextWrite) {
  // A sound record, padded far beyond any the host writes: reading such files whole on every
  // load and write stalled the host, so the size alone makes it unreadable.
  AgentState weekly = agent_state_default();
  weekly.schedule = "weekly";
  // 9 << 20 is 9,437,184 spaces. White space after a record is accepted, as the test of trailing
  // text shows, so size is the one thing wrong with this file.
  const std::string padded = agent_state_to_pretty_json(weekly) + std::string(9 << 20, ' ');
  testing::write_file(file(), padded);
  EXPECT_EQ(load_agent_state().schedule, "manual");

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(store.update([](AgentState& s) { s.trust_files = "auto"; }));
  ::testing::internal::GetCapturedStderr();
  const auto aside = aside_files();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(aside[0]), padded.size());
  // The new record is below 65,536 bytes, so the padding was not carried over.
  EXPECT_LT(std::filesystem::file_size(file()), 64u << 10);
  EXPECT_EQ(load_agent_state().trust_files, "auto");
}

TEST_F(AgentStateStoreTest, AWriteRemovesTheTemporaryFilesOfWritersThatDied) {
  ASSERT_TRUE(write_agent_state(agent_state_default()));
  const auto folder = file().parent_path();
  // No process has this id on either system (above Linux's largest, and not a multiple of 4 as
  // Windows ids are).
  const std::string dead = "agent_state.json.tmp-4000000001-";
  const std::string own = "agent_state.json.tmp-" + std::to_string(platform::current_process_id());
  // The two files with the dead process id are the ones to go. The name with the current id could
  // be a write still in progress, x is no process id, and the registry file has another prefix.
  for (const std::string& name :
       {dead + "0", dead + "17", own + "-3", std::string("agent_state.json.tmp-x-1"),
        std::string("registry.json.tmp-4000000001-0"), std::string("notes.txt")})
    testing::write_file(folder / name, "half a record");
  std::filesystem::create_directory(folder / (dead + "9"));  // not a writer's file

  ASSERT_TRUE(store.update([](AgentState& s) { s.schedule = "daily"; }));
  // A set gives the names a fixed order, whatever order the directory lists them in. The lock file
  // stays in the folder after a write, so it is among the expected names.
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left,
            (std::set<std::string>{"agent_state.json", "agent_state.json.lock", own + "-3",
                                   "agent_state.json.tmp-x-1", "registry.json.tmp-4000000001-0",
                                   "notes.txt", dead + "9"}));
}

TEST_F(AgentStateStoreTest, AnEmptyFileOrAnEmptyObjectLoadsTheDefaults) {
  AgentState expected = agent_state_default();
  expected.stats_reset_v1 = true;  // the one migration the default record runs
  // deserialize_agent_state refuses {} for its missing schedule, yet a load still gives the
  // defaults. Unlike a missing file, which the first load fills, these files keep their bytes even
  // though a migration ran on the state returned.
  for (const std::string text : {"", "{}", "  \n", "{}\n"}) {
    SCOPED_TRACE("\"" + text + "\"");
    testing::write_file(file(), text);
    EXPECT_EQ(load_agent_state(), expected);
    EXPECT_EQ(testing::read_file(file()), text) << "loading leaves the user's bytes alone";
  }
}

TEST_F(AgentStateStoreTest, DeeplyNestedFileReadsAsDefaultsAndIsMovedAsideLater) {
  // The brackets balance, so it is the depth of 400,000 that the reader has to survive: one that
  // recursed per bracket without a limit could exhaust the stack.
  const std::string deep = std::string(400000, '[') + std::string(400000, ']') + "\n";
  testing::write_file(file(), deep);
  EXPECT_EQ(load_agent_state().schedule, "manual");
  EXPECT_EQ(testing::read_file(file()), deep);

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(store.update([](AgentState& s) { s.schedule = "daily"; }));
  ::testing::internal::GetCapturedStderr();
  const auto aside = aside_files();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testing::read_file(aside[0]), deep);
  EXPECT_EQ(load_agent_state().schedule, "daily");
}

TEST_F(AgentStateStoreTest, WriteFailuresAreReportedAndMigrationsStillReturned) {
  // This also makes the Tovra folder above it, so the step that creates the folder succeeds and
  // the failure comes from putting the file in place.
  std::filesystem::create_directories(file());  // a folder where the file belongs
  AgentState state = agent_state_default();
  auto written = write_agent_state(state);
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error(), StartsWith("Failed to write state: "));

  ::testing::internal::CaptureStderr();
  // The load returns a plain state with no room for an error, so the log is where a failed save of
  // the migration shows; the caller still gets the migrated record.
  const AgentState loaded = load_agent_state();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(loaded.stats_reset_v1);
  EXPECT_THAT(
      log, StartsWith("[agent] stats_reset_v1 migration persist failed: Failed to write state: "));

  std::filesystem::remove(file());
  testing::write_file(folders.config_home() / "Tovra-blocker", "");
  // The configuration home is now a regular file, so no Tovra folder can be created below it and
  // the write fails one step earlier, with the other message.
  folders.move_config_home(folders.config_home() / "Tovra-blocker");
  written = write_agent_state(state);
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error(), StartsWith("Failed to create state dir: "));
}

TEST_F(AgentStateStoreTest, ReadOnlyFileIsNotReplaced) {
  AgentState state = load_agent_state();
  // On POSIX systems a rename over a file depends on the folder's permissions and not on the
  // file's, so a replacement could succeed here unless the write looked at the file itself.
  std::filesystem::permissions(file(), std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
  const std::string before = testing::read_file(file());
  state.schedule = "daily";
  auto written = write_agent_state(state);
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error(), StartsWith("Failed to write state: "));
  EXPECT_EQ(testing::read_file(file()), before);
}

TEST_F(AgentStateStoreTest, NonFiniteTotalsAreRefused) {
  // The comma operator runs the load first, which writes the record, so there is a file to read
  // after it.
  const std::string before = (load_agent_state(), testing::read_file(file()));
  // JSON has no form for infinity or NaN. The refusal has to come before the file is touched,
  // which the unchanged text at the end shows. The message names the field, or the map when the
  // value sits in one.
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    AgentState state = agent_state_default();
    state.lifetime_co2_savings_g = bad;
    auto written = write_agent_state(state);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(),
              "Failed to serialize state: lifetime_co2_savings_g is not a finite number");
    state = agent_state_default();
    state.daily_metrics.gpu_joules["2026-12-14"] = bad;
    EXPECT_THAT(write_agent_state(state).error(), HasSubstr("daily_metrics.gpu_joules"));
  }
  EXPECT_EQ(testing::read_file(file()), before);
}

// Adds 1 to daily_metrics.cpu_joules[key] `times` times through the store.
void increment_many(const std::string& key, int times) {
  for (int i = 0; i < times; ++i) {
    // Reading, adding and writing have to happen as one step. The writers use different keys, yet
    // each rewrites the whole record, so one working from an old copy would wipe out the others'
    // counts.
    auto r = AgentStateStore::instance().update(
        [&](AgentState& s) { s.daily_metrics.cpu_joules[key] += 1.0; });
    // A failed ASSERT returns from this function alone, so that writer stops while the others run
    // on.
    ASSERT_TRUE(r) << r.error();
  }
}

// Runs inside the second process that the concurrency test starts.
TEST(AgentStateStoreChild, IncrementsWhenAskedTo) {
  const char* key = std::getenv("TOVRA_STORE_CHILD_KEY");
  if (key == nullptr) GTEST_SKIP() << "runs only as the second process of a store test";
  // No fixture surrounds this test, since it would give the process a fresh folder of its own: the
  // increments have to land in the parent's record.
  increment_many(key, 100);
}

TEST_F(AgentStateStoreTest, ThreadsAndASecondProcessLoseNoUpdate) {
  if (!testing::windows_services_are_stand_ins())
    GTEST_SKIP() << "the test's folders are redirected inside this process only; a second "
                    "process would work in the user's own";
  // Writes the migrated default record first, so the five writers start from an existing file.
  load_agent_state();
  testing::ScopedEnv env;
  // Set before the child starts, because a process gets its environment when it is created.
  env.set("TOVRA_STORE_CHILD_KEY", "child");
  platform::ChildResult child_result;
  std::thread child([&] {
    // The filter makes the same executable run just the child test. It is started from a separate
    // thread so that both processes write at the same time.
    const std::string args[] = {"--gtest_filter=AgentStateStoreChild.IncrementsWhenAskedTo"};
    child_result = platform::run_child(platform::executable_path().value_or(""), args);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back(increment_many, "thread" + std::to_string(t), 100);
  // The joins come before the assertion that can return early, as destroying a joinable
  // std::thread ends the process. Joining child also makes child_result ready to read.
  for (auto& t : threads) t.join();
  child.join();
  ASSERT_EQ(child_result.exit_code, 0);

  const AgentState final_state = load_agent_state();
  // Each of the five keys must reach exactly 100; a lost update would leave one short. A child
  // that skipped its test would also exit with 0, but then at() throws because its key is missing.
  EXPECT_EQ(final_state.daily_metrics.cpu_joules.at("child"), 100.0);
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(final_state.daily_metrics.cpu_joules.at("thread" + std::to_string(t)), 100.0);
}

// The store with the samplers' deferral window on a fake clock; the window is off again after.
class DeferredAdditionsTest : public AgentStateStoreTest {
 protected:
  void SetUp() override {
    // The order matters: the record is in place before the window opens, and adding 0.0 then
    // starts the window at the clock's first instant without changing the total.
    ASSERT_TRUE(write_agent_state(load_agent_state()));
    store.set_deferral_window(std::chrono::seconds{60});
    // A day's first figure is written at once: a fresh start shows in the record.
    ASSERT_TRUE(add_joules(0.0));
    ASSERT_THAT(testing::read_file(file()), HasSubstr("\"2024-06-10\": 0.0"));
  }
  void TearDown() override {
    // The singleton outlives the test, so an open window would make later tests' additions wait,
    // and additions left waiting could turn up in another test's record. TearDown runs before the
    // fixture's members are destroyed, so the flush still goes to this test's folder.
    store.set_deferral_window(std::chrono::seconds{0});
    (void)store.flush_deferred();
  }

  std::expected<void, std::string> add_joules(double joules) {
    // The amount is captured by value, so the callable stays valid however long the store keeps
    // it.
    return store.defer(
        [joules](AgentState& s) { s.daily_metrics.cpu_joules["2024-06-10"] += joules; });
  }
  // Reads the file directly, past the store, so what still waits in memory is not counted;
  // load_agent_state would add it. An unreadable record, or one without the day, counts as 0.0.
  double stored_joules() const {
    auto stored = deserialize_agent_state(testing::read_file(file()));
    if (!stored || !stored->daily_metrics.cpu_joules.contains("2024-06-10")) return 0.0;
    return stored->daily_metrics.cpu_joules.at("2024-06-10");
  }

  // Declared before scoped_clock, which is built from it. Tests move time with advance, so no
  // window passes in real time.
  std::shared_ptr<core::FakeClock> clock = std::make_shared<core::FakeClock>(1718020800);
  testing::ScopedClock scoped_clock{clock};  // 2024-06-10 12:00 UTC
};

// The samplers' additions wait in memory: loads show them at once, the file is rewritten at most
// once a window and never lags more than one, a save in between carries them along, and nothing
// is counted twice.
TEST_F(DeferredAdditionsTest, AreShownAtOnceAndWrittenOnceAWindow) {
  const std::string written_first = testing::read_file(file());
  // Eleven steps of 5 seconds end at 55, inside the 60-second window that the write in SetUp
  // opened; the twelfth, below, reaches 60 and is due.
  for (int i = 0; i < 11; ++i) {
    clock->advance(std::chrono::seconds{5});
    ASSERT_TRUE(add_joules(1.0));
  }
  EXPECT_EQ(testing::read_file(file()), written_first) << "nothing written within the window";
  EXPECT_EQ(load_agent_state().daily_metrics.cpu_joules.at("2024-06-10"), 11.0);
  clock->advance(std::chrono::seconds{5});
  ASSERT_TRUE(add_joules(1.0));
  EXPECT_EQ(stored_joules(), 12.0) << "a minute after the last write, all of it is written";

  // A settings save carries what waits; the next additions start a new window from it.
  clock->advance(std::chrono::seconds{5});
  ASSERT_TRUE(add_joules(1.0));
  ASSERT_TRUE(store.update([](AgentState& s) { s.schedule = "weekly"; }));
  EXPECT_EQ(stored_joules(), 13.0);
  // 30 seconds after the save nothing is due; at 60 both additions go out, 13 + 2 + 4 = 19.
  clock->advance(std::chrono::seconds{30});
  ASSERT_TRUE(add_joules(2.0));
  EXPECT_EQ(stored_joules(), 13.0);
  clock->advance(std::chrono::seconds{30});
  ASSERT_TRUE(add_joules(4.0));
  EXPECT_EQ(stored_joules(), 19.0);

  // A new day's first figure is written at once, and with it what waited.
  ASSERT_TRUE(add_joules(8.0));
  ASSERT_TRUE(store.defer([](AgentState& s) { s.daily_metrics.cpu_joules["2024-06-11"] += 1.0; }));
  // 19 + 8 = 27. The clock has not moved since the last write, so it is the new day that forces
  // this one.
  EXPECT_EQ(stored_joules(), 27.0);
  // The second day now has a figure in the record, so this addition waits and needs the flush to
  // reach the file.
  ASSERT_TRUE(store.defer([](AgentState& s) { s.daily_metrics.cpu_joules["2024-06-11"] += 1.0; }));
  ASSERT_TRUE(store.flush_deferred());
  EXPECT_EQ(load_agent_state().daily_metrics.cpu_joules.at("2024-06-10"), 27.0);
  EXPECT_EQ(load_agent_state().daily_metrics.cpu_joules.at("2024-06-11"), 2.0);
  EXPECT_EQ(load_agent_state().schedule, "weekly");
  ASSERT_TRUE(store.flush_deferred());
  EXPECT_EQ(stored_joules(), 27.0) << "a second flush adds nothing again";
}

// Another process (the command-line tool, a second host) rewrites the record meanwhile: what
// waits is added to its record, not written over it.
TEST_F(DeferredAdditionsTest, AreAddedToWhatAnotherProcessWroteMeanwhile) {
  ASSERT_TRUE(add_joules(3.0));
  // Changes the file without the store knowing: 100 in the other record and 3 waiting here must
  // give 103, both in a load before the flush and in the file after it.
  AgentState theirs = deserialize_agent_state(testing::read_file(file())).value();
  theirs.schedule = "daily";
  theirs.daily_metrics.cpu_joules["2024-06-10"] = 100.0;
  testing::write_file(file(), agent_state_to_pretty_json(theirs));

  EXPECT_EQ(load_agent_state().daily_metrics.cpu_joules.at("2024-06-10"), 103.0);
  ASSERT_TRUE(store.flush_deferred());
  const AgentState stored = deserialize_agent_state(testing::read_file(file())).value();
  EXPECT_EQ(stored.daily_metrics.cpu_joules.at("2024-06-10"), 103.0);
  EXPECT_EQ(stored.schedule, "daily");
}

// A write that fails (here a folder where the file belongs) loses none of what waits: the next
// write, a window later, carries all of it.
TEST_F(DeferredAdditionsTest, AFailedWriteKeepsThemForTheNextOne) {
  ASSERT_TRUE(add_joules(1.0));
  // This also removes the 0.0 that SetUp wrote, so the total at the end comes from the waiting
  // additions alone: 1 + 2 + 4 + 8 = 15.
  std::filesystem::remove(file());
  std::filesystem::create_directories(file());
  clock->advance(std::chrono::seconds{60});
  EXPECT_FALSE(add_joules(2.0));
  // The failed try at 60 seconds starts the window anew: at 65 nothing is attempted, so no error
  // comes back, and at 65 + 55 = 120 the next write is due.
  clock->advance(std::chrono::seconds{5});
  EXPECT_TRUE(add_joules(4.0)) << "no new try before the window has passed again";

  std::filesystem::remove(file());
  clock->advance(std::chrono::seconds{55});
  ASSERT_TRUE(add_joules(8.0));
  EXPECT_EQ(stored_joules(), 15.0);
}

// A non-finite amount is refused at once, as an immediate write refuses it, and does not block
// the writes after it.
TEST_F(DeferredAdditionsTest, ANonFiniteAmountIsRefusedAndTheRestIsWritten) {
  ASSERT_TRUE(add_joules(1.0));
  auto refused = add_joules(std::numeric_limits<double>::infinity());
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), HasSubstr("daily_metrics.cpu_joules is not a finite number"));
  // Had the infinity stayed among the waiting additions, this save would carry it and be refused
  // as well; instead it writes the 1.0.
  ASSERT_TRUE(store.update([](AgentState& s) { s.schedule = "weekly"; }));
  EXPECT_EQ(stored_joules(), 1.0);
}

}  // namespace
}  // namespace tovra::record
