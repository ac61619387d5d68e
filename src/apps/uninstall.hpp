#pragma once
// Starting an installed application's uninstaller. Only a command that the installed-apps list
// itself gave is run, and only in one of three forms: a Settings link of a Store package, the
// Windows Installer with a product code, or an uninstaller program; never through a command
// interpreter.
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "apps/installed_app.hpp"

namespace tovra::apps {

// Starts the uninstaller that `command` names and returns without waiting for it. `listed` holds
// the uninstall strings of the latest installed-apps list; any other text is refused before
// anything starts. The Windows Installer and the Settings link (opened by the shell's "explorer")
// are found among the Windows programs.
std::expected<void, std::string> launch_uninstaller(std::string_view command,
                                                    std::span<const std::string> listed);

// Remembers the uninstall strings of the list the pages were last given.
void remember_uninstall_strings(std::span<const InstalledApp> apps);

// The body of `uninstall_app`: `launch_uninstaller` against the remembered strings, collecting the
// list first when none was given out yet in this process.
std::expected<void, std::string> uninstall_app(std::string_view command);

}  // namespace tovra::apps
