// The Windows programs by absolute path in the folders the system names, never through the search
// path, so no program of the same name in the working folder or on PATH is run instead. The folder
// named by TOVRA_WINDOWS_TOOLS (an absolute path), when set, takes the system folder's place, as on
// the other backend: tests and diagnostics run recorded stand-ins from there.
#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "core/environment.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows_tools.hpp"

namespace tovra::platform {
namespace {

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos &&
         name.find(':') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::filesystem::path> system_folder() {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::filesystem::path(std::wstring(folder, length));
}

// The shared Windows folder (under Terminal Services GetWindowsDirectoryW may name a private one).
std::optional<std::filesystem::path> windows_folder() {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemWindowsDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::filesystem::path(std::wstring(folder, length));
}

std::filesystem::path program_files_folder() {
  PWSTR text = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &text)) && text)
    folder = std::filesystem::path(text);
  ::CoTaskMemFree(text);
  return folder;
}

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::optional<std::filesystem::path> find_windows_tool(std::string_view name) {
  if (!is_plain_name(name)) return std::nullopt;
  std::string file = lower_ascii(name);
  if (!file.ends_with(".exe")) file += ".exe";
  const auto stem = file.substr(0, file.size() - 4);

  if (const auto chosen = core::environment_variable("TOVRA_WINDOWS_TOOLS")) {
    if (chosen->empty()) return std::nullopt;
    const auto folder = path_from_utf8(*chosen);
    if (!folder.is_absolute()) return std::nullopt;
    // The name as asked, so that the path keeps the spelling the tool was installed under.
    const auto path = folder / path_from_utf8(std::string(name.substr(0, stem.size())) + ".exe");
    if (is_file(path)) return path;
    return std::nullopt;
  }

  const auto system = system_folder();
  const auto windows = windows_folder();
  if (!system || !windows) return std::nullopt;
  const WindowsFolders folders{*system, *windows, program_files_folder()};
  for (const auto& path : windows_tool_places(file, folders)) {
    if (is_file(path)) return path;
  }
  return std::nullopt;
}

}  // namespace tovra::platform
