#pragma once
// The agent's popup window: placing it at the bottom right of a monitor's work area, filling it,
// showing it above other windows and keeping it there while shown, and hiding it.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "agent/agent_popup_payload.hpp"
#include "framework/app.hpp"
#include "framework/async.hpp"

namespace tovra::agent {

inline constexpr std::string_view kPopupWindow = "agent-popup";
inline constexpr std::string_view kPopupPayloadEvent = "popup-payload";
inline constexpr std::string_view kFocusAgentEvent = "tovra:focusAgent";

// Shared by every task that shows or hides the popup. A show bumps the generation, so only the
// re-pin task of the latest show keeps running.
extern std::atomic<bool> popup_visible;
extern std::atomic<std::uint64_t> popup_generation;

// Where the popup's top-left corner goes on `monitor` (physical pixels): 16 logical pixels inside
// the right and bottom edges of the work area, for a window of 280 x 260 logical pixels.
framework::PhysicalPosition popup_position(const framework::Monitor& monitor);

// Places, fills, shows, focuses and pins the popup, then starts its re-pin task. Errors: "popup
// window missing", "no monitor available", or the framework's own text.
framework::Task<std::expected<void, std::string>> show_agent_popup_window(
    std::shared_ptr<framework::App> app, AgentPopupPayload payload);
// Never fails; a missing window is not an error.
framework::Task<void> hide_agent_popup_window(std::shared_ptr<framework::App> app);
std::expected<void, std::string> place_agent_popup_window(framework::App& app);
// Failures are logged only.
void set_popup_topmost(framework::Window& popup);
// Pins the popup every 2 s until it is hidden or a later show takes over.
framework::Task<void> reassert_popup_topmost(std::shared_ptr<framework::App> app,
                                             std::uint64_t generation);

// The body of `popup_open_main_at_agent`: brings "main" up at the agent view, then hides the popup.
framework::Task<std::expected<void, std::string>> open_main_at_agent(
    std::shared_ptr<framework::App> app);

}  // namespace tovra::agent
