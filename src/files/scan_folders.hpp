#pragma once
// The folders the pages work on: the default scan folder and the user's pick from the desktop's
// folder dialog.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "framework/app.hpp"
#include "framework/async.hpp"

namespace tovra::files {

// The user's profile folder, or "Could not find home directory".
std::expected<std::string, std::string> get_default_scan_path();

// Opens the folder dialog and waits for it without holding a thread: the chosen folder, none when
// the user cancelled, or "Folder picker cancelled: channel closed" when the dialog ended without
// answering.
framework::Task<std::expected<std::optional<std::string>, std::string>> pick_folder(
    std::shared_ptr<framework::App> app);

}  // namespace tovra::files
