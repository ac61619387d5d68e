#include "shell/quitting.hpp"

#include <future>
#include <memory>
#include <mutex>

#include "core/log.hpp"
#include "device/snapshot_writer.hpp"
#include "framework/runtime.hpp"
#include "record/agent_state_store.hpp"

namespace tovra::shell {
namespace {

std::mutex writer_mutex;
DailySnapshotWriter installed_writer = device::write_daily_snapshot;

}  // namespace

void set_daily_snapshot_writer(DailySnapshotWriter writer) {
  std::lock_guard lock(writer_mutex);
  installed_writer = std::move(writer);
}

void quit_after_snapshot(framework::App& app, std::chrono::milliseconds limit) {
  DailySnapshotWriter writer;
  {
    std::lock_guard lock(writer_mutex);
    writer = installed_writer;
  }
  if (writer) {
    // On the blocking pool, so a snapshot that hangs cannot hold the exit past the limit.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    framework::Runtime::shared().post_blocking([writer, done] {
      try {
        (void)writer();
      } catch (...) {
      }
      done->set_value();
    });
    finished.wait_for(limit);
  }
  // What the samplers added since the last write, then exit only between two writes of the
  // state file, never in the middle of one; an addition made meanwhile is written at once.
  auto& store = record::AgentStateStore::instance();
  store.set_deferral_window(std::chrono::seconds{0});
  if (auto flushed = store.flush_deferred(); !flushed)
    log::tagged("agent", "persist failed at quit: " + flushed.error());
  auto no_state_writes = store.hold_writes();
  app.exit(0);
}

}  // namespace tovra::shell
