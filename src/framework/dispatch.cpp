#include "framework/dispatch.hpp"

namespace tovra::framework {

std::string command_not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

void dispatch_call(Call call, const InvokeHandler& invoke, const PluginHandler& plugin) {
  call.responder = std::make_shared<OnceResponder>(std::move(call.responder));
  // The framework keeps its own handle for the case where nobody takes the call.
  auto responder = call.responder;
  const std::string command = call.command;
  if (command.starts_with("plugin:")) {
    if (!plugin || !plugin(std::move(call))) responder->reject(not_allowed_text(command));
    return;
  }
  if (!invoke || !invoke(std::move(call))) responder->reject(command_not_found_text(command));
}

}  // namespace tovra::framework
