#pragma once
// How the agent's loops and commands put content into the popup: the popup window's own show by
// default, a fake in tests.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "agent/agent_popup_payload.hpp"
#include "framework/app.hpp"
#include "framework/async.hpp"

namespace tovra::agent {

// Shows `payload` in the popup; nothing, or the popup's error text.
using PopupShower = std::function<framework::Task<std::expected<void, std::string>>(
    std::shared_ptr<framework::App> app, AgentPopupPayload payload)>;

}  // namespace tovra::agent
