/*
 * Takes the popup through one appearance: a show works out the position from the monitor, sends
 * the content, makes the window visible and starts a background task that pins it on top again
 * every two seconds. The window is looked up by name, and no handle is kept between calls. Two
 * atomics link show, hide and task: the flag says whether to go on pinning, the generation which
 * show a task belongs to.
 */
#include "agent/agent_popup.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include "core/log.hpp"

namespace tovra::agent {

std::atomic<bool> popup_visible{false};
std::atomic<std::uint64_t> popup_generation{0};

namespace {

constexpr double kPopupWidth = 280;
constexpr double kPopupHeight = 260;
constexpr double kPopupMargin = 16;
constexpr auto kRepinPeriod = std::chrono::seconds(2);

// Rounds half away from zero into 32 bits, saturating; NaN gives 0.
std::int32_t physical(double logical, double scale) {
  const double v = std::round(logical * scale);
  // NaN has to be caught before the range checks: it compares false with both limits and would
  // reach the cast, where converting it is undefined.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Monitor coordinates sit far inside 32 bits; a sum outside them wraps instead of being undefined.
std::int32_t wrapping(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace

framework::PhysicalPosition popup_position(const framework::Monitor& monitor) {
  const double s = monitor.scale_factor;
  // Each length is rounded by itself. At scale 1.25 they are 350, 325 and 20, so a work area of
  // 1920 x 1040 at 0,0 puts the corner at 1550,695.
  const std::int64_t w = physical(kPopupWidth, s);
  const std::int64_t h = physical(kPopupHeight, s);
  const std::int64_t m = physical(kPopupMargin, s);
  // The work area, not the whole monitor: a task bar docked at the bottom or right would cover
  // the popup otherwise.
  const auto& area = monitor.work_area;
  return {wrapping(std::int64_t{area.position.x} + area.size.width - w - m),
          wrapping(std::int64_t{area.position.y} + area.size.height - h - m)};
}

std::expected<void, std::string> place_agent_popup_window(framework::App& app) {
  const auto popup = app.window(kPopupWindow);
  if (!popup) return std::unexpected(std::string("popup window missing"));
  std::optional<framework::Monitor> monitor;
  // A failed lookup and an answer without a monitor count alike: both fall through to the primary
  // monitor.
  if (auto current = popup->current_monitor(); current && *current) monitor = **current;
  if (!monitor) {
    if (auto primary = popup->primary_monitor(); primary && *primary) monitor = **primary;
  }
  if (!monitor) return std::unexpected(std::string("no monitor available"));
  return popup->set_position(popup_position(*monitor));
}

void set_popup_topmost(framework::Window& popup) {
  auto pinned = popup.pin_on_top();
  if (pinned) return;
  const auto& failure = pinned.error();
  if (failure.step == framework::PinError::Step::Handle)
    log::tagged("agent-popup", "hwnd lookup failed: " + failure.text);
  else
    log::tagged("agent-popup", "SetWindowPos failed: " + failure.text);
}

framework::Task<void> reassert_popup_topmost(std::shared_ptr<framework::App> app,
                                             std::uint64_t generation) {
  for (;;) {
    co_await framework::sleep_for(kRepinPeriod);
    // Tested after the sleep, so a popup hidden meanwhile is not pinned again. The flag alone
    // would not do: a hide and a show within two seconds leave it true, and the old task, holding
    // 1 while the generation is 2, ends here.
    if (!popup_visible.load() || popup_generation.load() != generation) co_return;
    const auto popup = app->window(kPopupWindow);
    if (!popup) co_return;
    set_popup_topmost(*popup);
  }
}

framework::Task<std::expected<void, std::string>> show_agent_popup_window(
    std::shared_ptr<framework::App> app, AgentPopupPayload payload) {
  if (auto placed = place_agent_popup_window(*app); !placed) co_return placed;
  const auto popup = app->window(kPopupWindow);
  if (!popup) co_return std::unexpected(std::string("popup window missing"));
  if (auto sent = popup->emit(kPopupPayloadEvent, agent_popup_payload_to_json(payload)); !sent)
    co_return sent;
  if (auto shown = popup->show(); !shown) co_return shown;
  if (auto focused = popup->set_focus(); !focused) co_return focused;
  set_popup_topmost(*popup);
  popup_visible.exchange(true);
  // fetch_add answers the value before the addition, hence the + 1: the task must hold the number
  // now stored, or it would end at its first wake.
  const std::uint64_t generation = popup_generation.fetch_add(1) + 1;
  framework::spawn(reassert_popup_topmost(app, generation));
  co_return std::expected<void, std::string>();
}

framework::Task<void> hide_agent_popup_window(std::shared_ptr<framework::App> app) {
  // Cleared even when the window is missing, so the pinning task ends at its next wake.
  popup_visible.exchange(false);
  if (const auto popup = app->window(kPopupWindow)) (void)popup->hide();
  co_return;
}

framework::Task<std::expected<void, std::string>> open_main_at_agent(
    std::shared_ptr<framework::App> app) {
  // Without a main window the popup is just hidden. A failed show, focus or send returns early and
  // skips the hide.
  if (const auto main = app->window("main")) {
    (void)main->unminimize();
    if (auto shown = main->show(); !shown) co_return shown;
    if (auto focused = main->set_focus(); !focused) co_return focused;
    if (auto sent = main->emit(kFocusAgentEvent, nullptr); !sent) co_return sent;
  }
  co_await hide_agent_popup_window(app);
  co_return std::expected<void, std::string>();
}

}  // namespace tovra::agent
