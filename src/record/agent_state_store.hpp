#pragma once
// The one way to the agent state file. Every load-change-write runs under a process-wide mutex and
// a lock file shared with other processes, and a write replaces the file whole, so concurrent users
// lose no update. An unreadable file is moved aside, never written over.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "record/agent_state.hpp"

namespace tovra::record {

class AgentStateStore {
 public:
  // The process-wide store.
  static AgentStateStore& instance();

  // "Tovra/agent_state.json" under roaming app data, else local app data, else ".".
  std::filesystem::path path() const;

  // The stored record, or the defaults when there is none or it cannot be read, brought up to
  // date by the one-time migrations. Never fails; may write the migrations.
  AgentState load();

  // Replaces the stored record whole. Errors: "Failed to create state dir: ...",
  // "Failed to serialize state: ...", "Failed to write state: ...".
  std::expected<void, std::string> write(const AgentState& state);

  // Loads, applies `change` and writes, all under the lock; answers the record as written.
  std::expected<AgentState, std::string> update(const std::function<void(AgentState&)>& change);

  // Additions that may wait, such as the samplers' daily totals. With a deferral window they are
  // kept in memory, shown by every load and update, and written with the next write, or by the
  // first deferral once the window has passed since the last write that carried any, or by one
  // that starts a daily entry the record did not have when this process last wrote it (the first
  // figures after a start, a new day); without a window (the default) they are written at once.
  // With a window a write that fails keeps them for the next one (without one, a failed write loses
  // them as it would have lost the pass); an addition that would store a non-finite number is
  // refused at once.
  std::expected<void, std::string> defer(std::function<void(AgentState&)> change);
  void set_deferral_window(std::chrono::seconds window);
  // Writes what waits now (quitting); nothing when nothing waits.
  std::expected<void, std::string> flush_deferred();

  // Waits for a write in progress and keeps this process from starting another while held; the
  // quit paths exit holding it.
  std::unique_lock<std::mutex> hold_writes() { return std::unique_lock<std::mutex>(mutex_); }

 private:
  class Lock;
  Lock lock();
  // `unreadable` tells whether the stored file could not be read, so that a write right after a
  // load need not read it a second time; without it the write looks for itself.
  AgentState load_locked(bool* unreadable = nullptr);
  std::expected<void, std::string> write_locked(const AgentState& state,
                                                std::optional<bool> unreadable = std::nullopt);

  void apply_deferred(AgentState& state) const;
  void written_with_deferred(const AgentState& state);

  std::mutex mutex_;
  // Guarded by mutex_.
  std::vector<std::function<void(AgentState&)>> deferred_;
  std::chrono::seconds deferral_window_{0};
  std::optional<std::chrono::steady_clock::time_point> last_write_;
  // The daily entries ("<map>/<date>") of the record as this process last wrote it.
  std::set<std::string> entries_written_;
};

std::filesystem::path agent_state_path();
// The state file under the first known of the two folders, else under ".".
std::filesystem::path agent_state_path_in(const std::optional<std::filesystem::path>& roaming,
                                          const std::optional<std::filesystem::path>& local);
AgentState load_agent_state();
std::expected<void, std::string> write_agent_state(const AgentState& state);

}  // namespace tovra::record
