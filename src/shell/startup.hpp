#pragma once
// The process's start-up: the start-hidden flag, identity, the ".env" file, the application with
// its handlers, its context (built on a thread with an 8 MiB stack), then the event loop.
namespace tovra::shell {

// Runs the program; answers the exit code.
int run(int argc, const char* const* argv);

}  // namespace tovra::shell
