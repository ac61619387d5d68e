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
  auto run = run_powershell_with(args);
  if (!run) return std::unexpected(run.error());
  return std::move(run->out);
}

std::expected<PowerShellRun, std::string> run_powershell_with(std::span<const std::string> args) {
  const auto path = find_windows_tool("powershell");
  if (!path) return std::unexpected(std::generic_category().message(ENOENT));
  const auto child = run_child(*path, args, ChildOptions{.capture_stderr = true});
  if (!child.started) return std::unexpected(std::string("the program could not be started"));
  if (child.timed_out)
    return std::unexpected("the program did not finish within " +
                           std::to_string(child_time_limit().count() / 1000) + " s");
  const auto decoded = [](const std::string& bytes) {
    const auto text = text::decode_utf8_lossy(bytes);
    return std::string(text::trim_unicode_whitespace(text));
  };
  return PowerShellRun{child.exit_code.value_or(-1), decoded(child.stdout_bytes),
                       decoded(child.stderr_bytes)};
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

}  // namespace tovra::platform
