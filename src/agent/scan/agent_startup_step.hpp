#pragma once
// The agent's startup findings: programs in the two Run keys that the user has not launched for
// more than 30 days, or never as far as Explorer's usage records tell. Only looks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/agent_scan_result.hpp"

namespace tovra::agent {

// Each ASCII letter moved 13 places on within its case; everything else as it is.
std::string rot13(std::string_view text);

// The program part of a command line: the text between a leading pair of double quotes, else the
// text up to the first space (an unclosed leading quote stays part of it). Blanks at both ends
// are trimmed first; a blank command gives the empty text.
std::string exe_path_from_command_line(std::string_view command);

// Whole days since the last launch that the usage records hold for a program whose recorded name
// ends with `file_name` (any letter case); the most recent launch counts. None when no record
// gives a launch time. Reads the registry anew on every call.
std::optional<std::uint64_t> read_userassist_last_use(std::string_view file_name);

// One finding per Run entry of the current user, then of the machine, that is not in recent use,
// in registry order. Blocking.
std::vector<AgentStartupCandidate> scan_startup_candidates(double grid);

}  // namespace tovra::agent
