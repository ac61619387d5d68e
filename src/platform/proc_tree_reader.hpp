#pragma once
// The reader of a /proc and /sys tree, with the units the tree's numbers count in.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/system_info.hpp"

namespace tovra::platform {

struct ProcTreeUnits {
  std::uint64_t clock_ticks_per_second = 100;  // what the kernel's tick counters count in
  std::uint64_t page_size = 4096;              // bytes of one memory page
};

std::shared_ptr<SystemReader> proc_tree_reader(const std::filesystem::path& root,
                                               ProcTreeUnits units);

}  // namespace tovra::platform
