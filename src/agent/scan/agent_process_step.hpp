#pragma once
// The agent's process findings: running programs that hold much memory and a fair share of the
// processor, with the power they draw at the processor's rated power. Only looks.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/agent_scan_result.hpp"
#include "core/clock.hpp"
#include "platform/system_info.hpp"

namespace tovra::agent {

// "Using {:.1}% CPU and {} MB RAM in background", the figure rounded from the 32-bit value with
// an exact tie going to the even digit.
std::string process_reason(float cpu_percent, std::uint64_t ram_mb);

// Turns one process reading into a finding, or none when its name is excluded, it holds less
// than 101 MiB or uses 5.0 percent or less. `cpu_percent` is its share of the whole processor.
std::optional<AgentProcessCandidate> process_candidate(const platform::ProcessInfo& process,
                                                       float cpu_percent, double rated_watts,
                                                       double grid);

// Where the process step reads the machine and how it waits between its two readings. The product
// reads the live system, sleeps for real and takes the rated power of this machine's processor.
struct ProcessScanMachine {
  platform::SystemInfoSource source;
  core::Sleeper* sleeper = nullptr;
  std::optional<double> rated_watts;
  std::optional<std::uint32_t> self_pid;  // this program's process; the running one by default
};

// Reads the processes twice 500 ms apart and answers the findings, highest processor use first
// (a stable order); their ids become the agent's process listing, which `kill_process` accepts.
// Blocking for the pause.
std::vector<AgentProcessCandidate> scan_process_candidates(double grid,
                                                           const ProcessScanMachine& machine = {});

}  // namespace tovra::agent
