#pragma once
// Whether this process was started by the autostart entry ("--hidden"); set once at start-up.
namespace tovra::shell {

void set_start_hidden(bool hidden);
bool start_hidden();

}  // namespace tovra::shell
