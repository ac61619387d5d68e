#include "platform/process_runners.hpp"

#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "core/text.hpp"
#include "platform/child_process.hpp"
#include "platform/powershell_text.hpp"
#include "platform/windows_tools.hpp"

namespace tovra::platform {
namespace {

constexpr std::string_view kNoProfile = "-NoProfile";
constexpr std::string_view kNonInteractive = "-NonInteractive";

std::optional<std::string> present_unless_empty(std::expected<std::string, std::string> run) {
  if (!run || run->empty()) return std::nullopt;
  return std::move(*run);
}

}  // namespace

std::array<std::string, 4> powershell_script_args(std::string_view script) {
  return {std::string(kNoProfile), std::string(kNonInteractive), "-Command",
          powershell_utf8_script(script)};
}

std::optional<std::string> run_powershell(std::string_view script) {
  return present_unless_empty(run_powershell_checked(script));
}

std::expected<std::string, std::string> run_powershell_query(std::string_view script) {
  const std::array<std::string, 2> args{"-Command", powershell_utf8_script(script)};
  auto run = run_powershell_with(args);
  if (!run) return std::unexpected(run.error());
  return std::move(run->out);
}

std::expected<PowerShellRun, std::string> run_powershell_with(std::span<const std::string> args) {
  std::vector<std::string> all{std::string(kNoProfile), std::string(kNonInteractive)};
  all.insert(all.end(), args.begin(), args.end());
  const auto child = run_windows_tool("powershell", all, ChildOptions{.capture_stderr = true});
  if (!child) return std::unexpected(child.error());
  const auto decoded = [](const std::string& bytes) {
    const auto text = text::decode_utf8_lossy(bytes);
    return std::string(text::trim_unicode_whitespace(text));
  };
  return PowerShellRun{child->exit_code.value_or(-1), decoded(child->stdout_bytes),
                       decoded(child->stderr_bytes)};
}

std::optional<std::string> run_hidden_command(std::string_view program,
                                              std::span<const std::string> args) {
  return present_unless_empty(run_hidden_command_checked(program, args));
}

std::expected<std::string, std::string> run_powershell_checked(std::string_view script) {
  const auto args = powershell_script_args(script);
  return run_hidden_command_checked("powershell", args);
}

std::expected<std::string, std::string> run_hidden_command_checked(
    std::string_view program, std::span<const std::string> args) {
  const auto path = find_windows_tool(program);
  if (!path) return std::unexpected(std::system_category().message(ENOENT));
  const auto child = run_child(*path, args);
  if (!child.started) return std::unexpected(child.start_error);
  if (child.timed_out || child.exit_code != 0) return std::string();
  const auto text = text::decode_utf8_lossy(child.stdout_bytes);
  return std::string(text::trim_unicode_whitespace(text));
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
                           std::to_string(child_time_limit(options).count() / 1000) + " s");
  return child;
}

std::expected<void, std::string> start_windows_tool(std::string_view program,
                                                    std::span<const std::string> args) {
  const auto path = find_windows_tool(program);
  if (!path) return std::unexpected(not_found_text());
  return start_child(*path, args);
}

}  // namespace tovra::platform
