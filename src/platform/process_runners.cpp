#include "platform/process_runners.hpp"

#include <array>
#include <cerrno>
#include <system_error>

#include "core/text.hpp"
#include "platform/child_process.hpp"
#include "platform/windows_tools.hpp"

namespace tovra::platform {

std::optional<std::string> run_powershell(std::string_view script) {
  const std::array<std::string, 4> args{"-NoProfile", "-NonInteractive", "-Command",
                                        std::string(script)};
  return run_hidden_command("powershell", args);
}

std::expected<std::string, std::string> run_powershell_query(std::string_view script) {
  const std::array<std::string, 4> args{"-NoProfile", "-NonInteractive", "-Command",
                                        std::string(script)};
  const auto child = run_windows_tool("powershell", args);
  if (!child) return std::unexpected(child.error());
  const auto text = text::decode_utf8_lossy(child->stdout_bytes);
  return std::string(text::trim_unicode_whitespace(text));
}

std::optional<std::string> run_hidden_command(std::string_view program,
                                              std::span<const std::string> args) {
  const auto path = find_windows_tool(program);
  if (!path) return std::nullopt;
  const auto child = run_child(*path, args);
  if (!child.started || child.timed_out || child.exit_code != 0) return std::nullopt;
  const auto text = text::decode_utf8_lossy(child.stdout_bytes);
  const auto trimmed = text::trim_unicode_whitespace(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

namespace {

std::string not_found_text() {
  return std::generic_category().message(ENOENT);
}

}  // namespace

std::expected<ChildResult, std::string> run_windows_tool(std::string_view program,
                                                         std::span<const std::string> args,
                                                         const ChildOptions& options) {
  const auto path = find_windows_tool(program);
  if (!path) return std::unexpected(not_found_text());
  auto child = run_child(*path, args, options);
  if (!child.started) return std::unexpected(child.start_error);
  if (child.timed_out)
    return std::unexpected("the program did not finish within " +
                           std::to_string(child_time_limit().count() / 1000) + " s");
  return child;
}

std::expected<void, std::string> start_windows_tool(std::string_view program,
                                                    std::span<const std::string> args) {
  const auto path = find_windows_tool(program);
  if (!path) return std::unexpected(not_found_text());
  return start_child(*path, args);
}

}  // namespace tovra::platform
