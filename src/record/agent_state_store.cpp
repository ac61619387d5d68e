#include "record/agent_state_store.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "platform/file_replace.hpp"
#include "platform/known_folders.hpp"
#include "platform/own_folders.hpp"
#include "platform/stored_file.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::record {
namespace {

// Unreadable means a regular file whose bytes are not a record: the user's data, kept until a
// write moves it aside. Something else at the path (a folder) simply makes writes fail.
enum class StoredFile { Missing, NotAFile, Unreadable, Readable };

struct Loaded {
  StoredFile file = StoredFile::Missing;
  AgentState state;
};

// The record holds five runs and thirty days of figures, a few dozen KB. A file far beyond that
// is not a record we wrote, and reading it whole on every load and write would stall the host.
constexpr std::uint64_t kMaxStateFileBytes = 8ull << 20;

Loaded read_stored(const std::filesystem::path& path) {
  const auto text = platform::read_stored_file(path, kMaxStateFileBytes);
  if (!text) {
    switch (text.error().fault) {
      case platform::StoredFileFault::Missing:
        return {StoredFile::Missing, agent_state_default()};
      case platform::StoredFileFault::NotRegular:
        return {StoredFile::NotAFile, agent_state_default()};
      case platform::StoredFileFault::TooLarge:
      case platform::StoredFileFault::Unreadable:
        return {StoredFile::Unreadable, agent_state_default()};
    }
  }
  auto state = deserialize_agent_state(*text);
  if (!state) return {StoredFile::Unreadable, agent_state_default()};
  return {StoredFile::Readable, std::move(*state)};
}

struct Migration {
  bool AgentState::*flag;
  std::string failure_text;  // followed by the writer's error
  void (*apply)(AgentState&);
};

const Migration kMigrations[] = {
    {&AgentState::stats_reset_v1, "stats_reset_v1 migration persist failed: ",
     [](AgentState& s) {
       s.history.clear();
       s.lifetime_co2_savings_g = 0.0;
       s.lifetime_energy_savings_kwh = 0.0;
     }},
    {&AgentState::notification_defaults_v1, "notification_defaults_v1 migration persist failed: ",
     [](AgentState& s) {
       auto& n = s.notification_settings;
       n.daily_summary.enabled = true;
       n.smart_alerts.enabled = true;
       n.smart_alerts.long_uptime = true;
       n.smart_alerts.high_ram = true;
       n.smart_alerts.high_cpu = true;
     }},
    {&AgentState::notification_defaults_v2,
     "notification_defaults_v2 migration persist failed: ", [](AgentState&) {}},
    {&AgentState::notification_defaults_v3, "notification_defaults_v3 migration persist failed: ",
     [](AgentState& s) { s.notification_settings.smart_alerts.high_gpu = true; }},
};

// The daily entries of a record, as "<map>/<date>".
std::set<std::string> daily_entries(const DailyMetrics& metrics) {
  std::set<std::string> entries;
  const auto add = [&](std::string_view map_name, const auto& map) {
    for (const auto& entry : map) entries.insert(std::string(map_name) + "/" + entry.first);
  };
  add("throttling_minutes", metrics.throttling_minutes);
  add("uptime_hours", metrics.uptime_hours);
  add("gpu_joules", metrics.gpu_joules);
  add("cpu_joules", metrics.cpu_joules);
  add("network_download_mb", metrics.network_download_mb);
  add("network_upload_mb", metrics.network_upload_mb);
  return entries;
}

std::filesystem::path unused_aside_name(const std::filesystem::path& path) {
  const std::string base =
      platform::utf8_from_path(path) + ".bad-" + std::to_string(core::clock().unix_seconds());
  std::filesystem::path candidate = platform::path_from_utf8(base);
  for (int n = 1; std::filesystem::exists(candidate); ++n)
    candidate = platform::path_from_utf8(base + "-" + std::to_string(n));
  return candidate;
}

}  // namespace

class AgentStateStore::Lock {
 public:
  Lock(std::mutex& mutex, const std::filesystem::path& lock_path) : process_(mutex) {
    std::error_code ec;
    std::filesystem::create_directories(lock_path.parent_path(), ec);
    // Without a lock file (a folder we cannot write) there is nothing to write either; the process
    // mutex still orders this process's own users.
    if (auto file = platform::ExclusiveFileLock::acquire(lock_path))
      file_.emplace(std::move(*file));
  }

 private:
  std::unique_lock<std::mutex> process_;
  std::optional<platform::ExclusiveFileLock> file_;
};

AgentStateStore& AgentStateStore::instance() {
  static AgentStateStore store;
  return store;
}

std::filesystem::path AgentStateStore::path() const {
  return agent_state_path_in(platform::roaming_app_data_folder(),
                             platform::local_app_data_folder());
}

AgentStateStore::Lock AgentStateStore::lock() {
  auto lock_path = path();
  lock_path += ".lock";
  return Lock(mutex_, lock_path);
}

AgentState AgentStateStore::load() {
  auto held = lock();
  AgentState state = load_locked();
  apply_deferred(state);
  return state;
}

// The record given is the whole truth, what waits included: loads show it.
std::expected<void, std::string> AgentStateStore::write(const AgentState& state) {
  auto held = lock();
  auto written = write_locked(state);
  if (written) written_with_deferred(state);
  return written;
}

std::expected<AgentState, std::string> AgentStateStore::update(
    const std::function<void(AgentState&)>& change) {
  auto held = lock();
  bool unreadable = false;
  AgentState state = load_locked(&unreadable);
  apply_deferred(state);
  change(state);
  if (auto written = write_locked(state, unreadable); !written)
    return std::unexpected(written.error());
  written_with_deferred(state);
  return state;
}

std::expected<void, std::string> AgentStateStore::defer(std::function<void(AgentState&)> change) {
  // Refused at once, as an immediate write would refuse it, rather than held where it would make
  // every later write fail.
  AgentState probe;
  change(probe);
  if (auto field = first_non_finite_field(probe))
    return std::unexpected("Failed to serialize state: " + *field + " is not a finite number");
  {
    std::lock_guard<std::mutex> held(mutex_);
    deferred_.push_back(std::move(change));
    // A day's first figure of a kind shows in the record at once (a fresh start, a new day);
    // additions to it wait for the window.
    const auto touched = daily_entries(probe.daily_metrics);
    const bool new_entry = std::ranges::any_of(
        touched, [&](const std::string& entry) { return !entries_written_.contains(entry); });
    const bool due = deferral_window_.count() <= 0 || new_entry || !last_write_ ||
                     core::clock().monotonic() - *last_write_ >= deferral_window_;
    if (!due) return {};
  }
  return flush_deferred();
}

void AgentStateStore::set_deferral_window(std::chrono::seconds window) {
  std::lock_guard<std::mutex> held(mutex_);
  deferral_window_ = window;
  last_write_.reset();
  entries_written_.clear();
}

std::expected<void, std::string> AgentStateStore::flush_deferred() {
  auto held = lock();
  if (deferred_.empty()) return {};
  bool unreadable = false;
  AgentState state = load_locked(&unreadable);
  apply_deferred(state);
  auto written = write_locked(state, unreadable);
  if (written) {
    written_with_deferred(state);
  } else if (deferral_window_.count() <= 0) {
    // Without a window a failed write loses its pass, as each adder's own write would.
    deferred_.clear();
  } else {
    // Held additions wait for the next try, a window later rather than at the next addition.
    last_write_ = core::clock().monotonic();
  }
  return written;
}

void AgentStateStore::apply_deferred(AgentState& state) const {
  for (const auto& change : deferred_) change(state);
}

// The window runs from the last write that carried held additions.
void AgentStateStore::written_with_deferred(const AgentState& state) {
  entries_written_ = daily_entries(state.daily_metrics);
  if (deferred_.empty()) return;
  deferred_.clear();
  last_write_ = core::clock().monotonic();
}

AgentState AgentStateStore::load_locked(bool* unreadable) {
  auto [file, state] = read_stored(path());
  if (unreadable) *unreadable = file == StoredFile::Unreadable;
  // Migrations worked out from the defaults of an unreadable file stay in memory: the file is the
  // user's and is only moved aside by a real write.
  const bool persist = file != StoredFile::Unreadable;
  for (const auto& migration : kMigrations) {
    if (state.*migration.flag) continue;
    migration.apply(state);
    state.*migration.flag = true;
    if (!persist) continue;
    if (auto written = write_locked(state, false); !written)
      log::tagged("agent", migration.failure_text + written.error());
  }
  return state;
}

std::expected<void, std::string> AgentStateStore::write_locked(const AgentState& state,
                                                               std::optional<bool> unreadable) {
  if (auto field = first_non_finite_field(state))
    return std::unexpected("Failed to serialize state: " + *field + " is not a finite number");
  const auto target = path();
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected("Failed to create state dir: " + ec.message());

  if (unreadable ? *unreadable : read_stored(target).file == StoredFile::Unreadable) {
    const auto aside = unused_aside_name(target);
    std::filesystem::rename(target, aside, ec);
    if (ec) return std::unexpected("Failed to write state: " + ec.message());
    log::tagged("agent", "state file could not be read; kept it as " +
                             platform::utf8_from_path(aside.filename()) + " and wrote a new one");
  }
  platform::remove_abandoned_replacements(target);
  if (auto replaced = platform::replace_file_contents(target, agent_state_to_pretty_json(state));
      !replaced)
    return std::unexpected("Failed to write state: " + replaced.error());
  return {};
}

std::filesystem::path agent_state_path_in(const std::optional<std::filesystem::path>& roaming,
                                          const std::optional<std::filesystem::path>& local) {
  const auto folder = roaming ? *roaming : local ? *local : std::filesystem::path(".");
  return folder / platform::kOwnFolderName / "agent_state.json";
}

std::filesystem::path agent_state_path() {
  return AgentStateStore::instance().path();
}

AgentState load_agent_state() {
  return AgentStateStore::instance().load();
}

std::expected<void, std::string> write_agent_state(const AgentState& state) {
  return AgentStateStore::instance().write(state);
}

}  // namespace tovra::record
