#pragma once
// Shared programs (script hosts, console hosts, embedded browser engines, security scanners) run
// for many applications; their work is counted for the nearest process up the parent chain that
// runs something else.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/system_info.hpp"

namespace tovra::apps {

// Lower-case executable file names of the shared programs.
inline constexpr std::array<std::string_view, 9> shared_child_exe_names{
    "node.exe",       "msmpeng.exe",     "mssense.exe",        "conhost.exe",       "cefclient.exe",
    "powershell.exe", "smartscreen.exe", "msedgewebview2.exe", "cef_subprocess.exe"};

// True for a lower-case executable file name of the list above.
bool is_shared_child_exe(std::string_view lower_file_name);

// `pid` itself when it runs an executable that is not shared, else its nearest such ancestor.
// A process without a known executable counts as shared. At most 10 processes are examined
// (`pid` included); nothing when one is missing from the table, a chain ends without a parent
// (or loops onto itself), or the 10 are used up.
std::optional<std::uint32_t> nearest_owner_process(
    std::uint32_t pid, std::span<const platform::ProcessInfo> processes);

}  // namespace tovra::apps
