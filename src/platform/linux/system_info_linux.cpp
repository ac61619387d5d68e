// The live machine on this backend is the kernel's own /proc and /sys tree.
#include <unistd.h>

#include "platform/proc_tree_reader.hpp"

namespace tovra::platform {
namespace {

ProcTreeUnits live_units() {
  static const ProcTreeUnits units = [] {
    ProcTreeUnits out;
    if (const long ticks = ::sysconf(_SC_CLK_TCK); ticks > 0)
      out.clock_ticks_per_second = static_cast<std::uint64_t>(ticks);
    if (const long size = ::sysconf(_SC_PAGESIZE); size > 0)
      out.page_size = static_cast<std::uint64_t>(size);
    return out;
  }();
  return units;
}

}  // namespace

std::shared_ptr<SystemReader> live_system_reader() {
  static const auto reader = proc_tree_reader("/", live_units());
  return reader;
}

std::shared_ptr<SystemReader> proc_tree_reader(const std::filesystem::path& root) {
  return proc_tree_reader(root, live_units());
}

}  // namespace tovra::platform
