#pragma once
// The startup list: the programs Windows starts at log-on, one entry per program, as the pages
// receive it.
#include <expected>
#include <string>
#include <string_view>

namespace tovra::apps {

// Runs the listing script and answers `startup_programs_from_output` of what it printed, or
// "Failed to get startup programs: " and the cause when PowerShell could not be run.
std::expected<std::string, std::string> read_startup_programs();

// Folds the listing script's rows into one entry per program (keyed by executable, else by
// name), in the order each program was first seen, its places ranked and its safety judged;
// answers the compact JSON list. Empty output gives "[]"; output that is not JSON comes back
// as it is. Writes the "[startup-state]" and "[startup-final]" lines to standard error.
std::expected<std::string, std::string> startup_programs_from_output(std::string_view output);

}  // namespace tovra::apps
