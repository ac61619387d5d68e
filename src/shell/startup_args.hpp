#pragma once
// Reading the command line at start-up.

namespace tovra::shell {

// True when any argument, the program path included, is exactly "--hidden" (the autostart
// entry's switch): same bytes, case-sensitive, nothing trimmed. Null entries never match.
bool parse_start_hidden(int argc, const char* const* argv);

}  // namespace tovra::shell
