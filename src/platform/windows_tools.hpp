#pragma once
// Where the host finds the Windows programs it runs (powershell, nvidia-smi, taskkill, shutdown,
// powercfg, reg, explorer, msiexec, cmd, ...).
#include <filesystem>
#include <optional>
#include <string_view>

namespace tovra::platform {

// The full path of the Windows program `name`, or absent when it is not there. Only plain names are
// looked up; a name with a path separator or ".." is refused. A trailing ".exe" is optional.
// On this backend the programs live only in the folder named by TOVRA_WINDOWS_TOOLS (read at each
// call; it must be an absolute path), never on PATH, so nothing reaches the machine's own tools.
std::optional<std::filesystem::path> find_windows_tool(std::string_view name);

}  // namespace tovra::platform
