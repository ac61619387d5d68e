#pragma once
// The two ways out of the program (the tray's "quit" and `quit_app`): write today's snapshot, then
// end the process with exit code 0.
#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "framework/app.hpp"

namespace tovra::shell {

// Writes today's snapshot file; answers a status text or an error text.
using DailySnapshotWriter = std::function<std::expected<std::string, std::string>()>;

// Today's snapshot writer unless replaced; an empty writer makes quitting write nothing.
void set_daily_snapshot_writer(DailySnapshotWriter writer);

// How long quitting waits for the snapshot before it leaves anyway.
inline constexpr std::chrono::seconds kSnapshotWaitLimit{20};

// Writes the snapshot (waiting at most `limit`, its outcome ignored), waits for any agent-state
// write in progress, and asks the application to exit with code 0.
void quit_after_snapshot(framework::App& app, std::chrono::milliseconds limit = kSnapshotWaitLimit);

}  // namespace tovra::shell
