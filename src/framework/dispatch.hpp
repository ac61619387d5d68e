#pragma once
// The framework's entry for every call from a page: framework commands ("plugin:...") are checked
// against the permission grant and served by the backend; everything else goes to the
// application's command handler, and an unknown name is rejected here.
#include <functional>

#include "framework/call.hpp"

namespace tovra::framework {

// The application's router: true when it took the call (and will answer it).
using InvokeHandler = std::function<bool(Call)>;
// The backend's framework commands: true when it took the call.
using PluginHandler = std::function<bool(Call)>;

void dispatch_call(Call call, const InvokeHandler& invoke, const PluginHandler& plugin);

}  // namespace tovra::framework
