#include "device/system_actions.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/path_text.hpp"
#include "core/text.hpp"
#include "platform/console_text.hpp"
#include "platform/process_runners.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::device {
namespace {

struct PowerScheme {
  std::string_view mode;
  std::string_view guid;
};

// In the order the active scheme is looked for.
constexpr std::array<PowerScheme, 3> kSchemes{{
    {"eco", "a1841308-3541-4fab-bc81-f71556f20b4a"},
    {"balanced", "381b4222-f694-41f0-9685-ff5bb260df2e"},
    {"performance", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"},
}};

std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

// Runs a tool that reports failure by its exit code and standard error.
std::expected<platform::ChildResult, std::string> run_reporting_tool(
    std::string_view program, std::span<const std::string> args) {
  return platform::run_windows_tool(program, args, {.capture_stderr = true});
}

bool starts_with_two_separators(std::string_view path) {
  const auto separator = [](char c) { return c == '/' || c == '\\'; };
  return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

}  // namespace

std::expected<std::string, std::string> read_active_power_mode() {
  const std::array<std::string, 1> args{"/getactivescheme"};
  const auto run = platform::run_windows_tool("powercfg", args);
  if (!run) return std::unexpected(run.error());
  // Windows may print the GUID in either case.
  const auto output = ascii_lower(text::decode_utf8_lossy(run->stdout_bytes));
  for (const auto& scheme : kSchemes) {
    if (output.find(scheme.guid) != std::string::npos) return std::string(scheme.mode);
  }
  return std::string("unknown");
}

std::optional<std::string_view> power_scheme_guid(std::string_view mode) {
  for (const auto& scheme : kSchemes) {
    if (scheme.mode == mode) return scheme.guid;
  }
  return std::nullopt;
}

std::expected<void, std::string> apply_power_mode(std::string_view mode) {
  const auto guid = power_scheme_guid(mode);
  if (!guid) return std::unexpected(std::string("Invalid power mode"));
  const std::array<std::string, 2> args{"/setactive", std::string(*guid)};
  const auto run = platform::run_windows_tool("powercfg", args);
  if (!run) return std::unexpected(run.error());
  if (run->exit_code != 0) return std::unexpected(std::string("powercfg /setactive failed"));
  return {};
}

std::expected<void, std::string> restart_now() {
  const std::array<std::string, 3> args{"/r", "/t", "0"};
  const auto run = run_reporting_tool("shutdown", args);
  if (!run) return std::unexpected("Failed to invoke shutdown: " + run.error());
  if (run->exit_code != 0) {
    const auto message = platform::text_from_console_output(run->stderr_bytes);
    return std::unexpected(std::string(text::trim_unicode_whitespace(message)));
  }
  return {};
}

std::expected<std::string, std::string> restart_via_powershell() {
  const std::array<std::string, 2> args{"-Command", "Restart-Computer -Force"};
  if (auto started = platform::start_windows_tool("powershell", args); !started)
    return std::unexpected("Failed to restart: " + started.error());
  return std::string("Restarting...");
}

std::expected<std::string, std::string> shutdown_in_five_seconds() {
  const std::array<std::string, 3> args{"/s", "/t", "5"};
  const auto run = run_reporting_tool("shutdown", args);
  if (!run) return std::unexpected("Failed to shutdown: " + run.error());
  if (run->exit_code != 0)
    return std::unexpected(platform::text_from_console_output(run->stderr_bytes));
  return std::string("Shutting down in 5 seconds...");
}

std::expected<std::optional<std::string>, std::string> file_location_folder(std::string_view path) {
  if (text::holds_nul(path))
    return std::unexpected("Failed to open file location: " + std::string(text::kNulInPath));
  if (path.empty()) return std::nullopt;
  // A share or a URL is not a local file, and a relative path or one the file manager could read
  // as a switch is not a file we were shown.
  if (starts_with_two_separators(path))
    return std::unexpected(std::string("Failed to open file location: not a local path"));
  std::filesystem::path file = platform::path_from_utf8(path);
  if (!file.is_absolute())
    return std::unexpected(std::string("Failed to open file location: not an absolute path"));
  // "dir/" names "dir"; a root has no folder above it.
  while (!file.relative_path().empty() && !file.has_filename()) file = file.parent_path();
  if (file.relative_path().empty()) return std::nullopt;
  const auto folder = file.parent_path();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    return std::unexpected(std::string("Failed to open file location: no such folder"));
  return text::decode_utf8_lossy(platform::utf8_from_path(folder));
}

std::expected<void, std::string> open_file_location(std::string_view path) {
  const auto folder = file_location_folder(path);
  if (!folder) return std::unexpected(folder.error());
  if (!*folder) return {};
  const std::array<std::string, 1> args{**folder};
  return platform::start_windows_tool("explorer", args);
}

}  // namespace tovra::device
