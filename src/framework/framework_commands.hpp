#pragma once
// The framework commands the pages use ("plugin:event|listen", "plugin:window|set_size",
// "plugin:shell|open", ...), served the same way by every desktop backend once the grant allows
// them: event subscriptions, operations on the caller's own window, and shell open.
#include <vector>

#include "framework/call.hpp"
#include "framework/page_bridge.hpp"
#include "framework/window_controls.hpp"

namespace tovra::framework {

// False when the grant does not list `call.command` for the calling window (the dispatcher then
// refuses it); otherwise the call is answered. `window` is the calling window's controls, nullptr
// when that window has gone. Event loop's thread only.
bool serve_framework_command(Call call, const std::vector<CommandGrant>& grant,
                             EventListeners& listeners, WindowControls* window);

}  // namespace tovra::framework
