#pragma once
// Acting on the machine through Windows' own tools: the power plan, restarting, shutting down and
// showing a file's folder. The tools are found only where the platform keeps Windows programs.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::device {

// "eco", "balanced", "performance", or "unknown" for any other active scheme.
std::expected<std::string, std::string> read_active_power_mode();
// The mode's scheme GUID for exactly "eco", "balanced" or "performance".
std::optional<std::string_view> power_scheme_guid(std::string_view mode);
// Errors: "Invalid power mode" (nothing started), the system's text, "powercfg /setactive failed".
std::expected<void, std::string> apply_power_mode(std::string_view mode);

// "shutdown /r /t 0"; errors "Failed to invoke shutdown: ..." or the tool's trimmed error output.
std::expected<void, std::string> restart_now();
// "Restart-Computer -Force" through PowerShell, not waited for; answers "Restarting...".
std::expected<std::string, std::string> restart_via_powershell();
// "shutdown /s /t 5"; answers "Shutting down in 5 seconds..."; errors "Failed to shutdown: ..." or
// the tool's error output as printed.
std::expected<std::string, std::string> shutdown_in_five_seconds();

// The folder Explorer is shown for `path`: none for an empty text or a root (nothing to open);
// an error unless `path` is an absolute local path whose parent is an existing folder.
std::expected<std::optional<std::string>, std::string> file_location_folder(std::string_view path);
// Shows the folder that holds `path` without waiting; the error is the refusal above or the
// system's text when Explorer could not be started.
std::expected<void, std::string> open_file_location(std::string_view path);

}  // namespace tovra::device
