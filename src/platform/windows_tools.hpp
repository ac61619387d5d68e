#pragma once
// Where the host finds the Windows programs it runs (powershell, nvidia-smi, taskkill, shutdown,
// powercfg, reg, explorer, msiexec, cmd, ...).
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tovra::platform {

// The full path of the Windows program `name`, or absent when it is not there. Only plain names are
// looked up; a name with a path separator or ".." is refused. A trailing ".exe" is optional.
// On this backend the programs live only in the folder named by TOVRA_WINDOWS_TOOLS (read at each
// call; it must be an absolute path), never on PATH, so nothing reaches the machine's own tools.
std::optional<std::filesystem::path> find_windows_tool(std::string_view name);

// The folders Windows keeps its programs in, as the system names them.
struct WindowsFolders {
  std::filesystem::path system;         // System32
  std::filesystem::path windows;        // the Windows folder
  std::filesystem::path program_files;  // empty when unknown
};

// Where Windows keeps the program file `file` (lower case, with ".exe"), in the order to look:
// Explorer lives in the Windows folder, Windows PowerShell in its own folder below the system
// folder, nvidia-smi in the system folder or, from older drivers, under Program Files; every
// other program in the system folder.
std::vector<std::filesystem::path> windows_tool_places(std::string_view file,
                                                       const WindowsFolders& folders);

}  // namespace tovra::platform
