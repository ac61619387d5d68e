#pragma once
// One running program per user, display and home on this desktop: the first start holds a lock
// file and listens on a local socket beside it; a later start finds the lock taken and asks the
// holder through the socket to come forward.
#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/app.hpp"

namespace tovra::framework::gtk {

// Held by the first start for as long as it runs; answers later starts.
class InstanceLock {
 public:
  InstanceLock(int lock_fd, std::filesystem::path socket_path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Answers later starts on the socket; `on_activate` runs on the event loop for each that asks.
  std::expected<void, Error> listen(std::function<void()> on_activate);

 private:
  int lock_fd_;
  std::filesystem::path socket_path_;
  GSocketService* service_ = nullptr;
};

struct InstanceClaim {
  std::unique_ptr<InstanceLock> lock;  // held: this start is the first
  bool another_runs = false;           // the lock is held by a running instance
  // Why the holder did not answer (another_runs), or why nothing could be told (neither); empty
  // when all went well.
  Error problem;
};

// Claims `<folder>/<name>.lock`. A later start asks the holder to come forward when `activate`
// is set, trying for at most `wait` (the holder may be between taking the lock and listening).
// The first start's lock listens, running `on_activate` on the event loop for every later start
// that asks.
InstanceClaim claim_instance(const std::filesystem::path& folder, const std::string& name,
                             bool activate, std::function<void()> on_activate,
                             std::chrono::milliseconds wait = std::chrono::seconds(10));

// Where the claim of application `identifier` on display `display` lives: the user's runtime
// folder, else the application's local data folder; the name covers the identifier, the display
// and the home's data folder. An error when there is no such folder.
struct InstancePlace {
  std::filesystem::path folder;
  std::string name;
};
std::expected<InstancePlace, Error> instance_place(std::string_view identifier,
                                                   std::string_view display);

}  // namespace tovra::framework::gtk
