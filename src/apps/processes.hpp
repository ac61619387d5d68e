#pragma once
// The process lists of the activity, system and battery pages, and ending one process. A process
// may be ended only when one of the lists showed it and it is not this program itself.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/clock.hpp"
#include "platform/system_info.hpp"

namespace tovra::apps {

inline constexpr std::size_t kLiveProcessLimit = 50;

using ProcessIds = std::unordered_set<std::uint32_t>;

// This program's own processes among `processes`: `self` and every process started under it,
// however deep (the webview's web, network and helper processes, the scanner). A process counts as
// started under its parent only when it has not run longer than the parent, so a parent id the
// system gave again to an unrelated process does not adopt its old children.
ProcessIds own_process_ids(std::span<const platform::ProcessInfo> processes, std::uint32_t self);
// The same, read from the live system now.
ProcessIds own_process_ids();

// The rows of `get_live_processes` as compact JSON text: every process of `processes` but this
// program's own (those under `self`) as {"cpu_percent", "disk_read_bytes", "disk_write_bytes",
// "memory_mb", "name", "pid", "run_time_seconds", "status"}, the most memory first (a stable
// order), at most 50. The ids of the rows are remembered as the live listing.
std::string live_process_list_json(std::span<const platform::ProcessInfo> processes,
                                   std::uint32_t self);
std::string live_process_list_json(std::span<const platform::ProcessInfo> processes);

// The body of `get_live_processes`: `source`'s processes refreshed twice, 500 ms apart.
std::string read_live_processes(const platform::SystemInfoSource& source, core::Sleeper& sleeper);
std::string read_live_processes();

// The detailed script's output with "DisplayName" and "Safety" added to each object and the rows
// of this program's own processes (`own`) left out: "[]" for no output, the text unchanged when
// it is not JSON, always an array otherwise. The ids of the rows are remembered as the detailed
// listing.
std::expected<std::string, std::string> rewrite_detailed_processes(std::string_view output,
                                                                   const ProcessIds& own = {});

// The bodies of `get_detailed_processes` and `get_running_processes`, through "powershell".
std::expected<std::string, std::string> read_detailed_processes();
std::expected<std::string, std::string> read_running_processes();

// The PowerShell scripts of the two lists.
std::string_view detailed_processes_script();
std::string_view running_processes_script();

// Which list last showed a process: each replaces its own ids; a process may be ended when any of
// the latest listings holds it. The agent's process findings are a listing of their own.
enum class ProcessListing { Live, Detailed, Running, Agent };
void remember_listed_pids(ProcessListing listing, std::vector<std::uint32_t> pids);
bool is_listed_pid(std::uint32_t pid);

// The body of `kill_process`: "taskkill" "/F" "/PID" <pid>. Refuses this program's own processes
// and any id that no latest listing holds, before anything starts.
std::expected<std::string, std::string> terminate_process(std::uint32_t pid);

}  // namespace tovra::apps
