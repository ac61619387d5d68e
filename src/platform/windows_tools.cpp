/*
 * Maps a program file name to candidate full paths by exact, case-sensitive comparison, without
 * touching the disk.
 */
#include "platform/windows_tools.hpp"

namespace tovra::platform {

std::vector<std::filesystem::path> windows_tool_places(std::string_view file,
                                                       const WindowsFolders& folders) {
  const std::filesystem::path name{std::string(file)};
  if (file == "explorer.exe") return {folders.windows / name};
  if (file == "powershell.exe") return {folders.system / "WindowsPowerShell" / "v1.0" / name};
  if (file == "nvidia-smi.exe") {
    std::vector<std::filesystem::path> places{folders.system / name};
    // With an empty base the joined path would be relative and resolve against the current
    // directory.
    if (!folders.program_files.empty())
      places.push_back(folders.program_files / "NVIDIA Corporation" / "NVSMI" / name);
    return places;
  }
  return {folders.system / name};
}

}  // namespace tovra::platform
