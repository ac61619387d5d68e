/*
 * Finds a tool by name in the one folder that TOVRA_WINDOWS_TOOLS gives; without an absolute
 * folder there, nothing is found. The name must be a single path component, so the result lies
 * directly in that folder.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/windows_tools.hpp"

namespace tovra::platform {
namespace {

bool is_plain_name(std::string_view name) {
  // Two dots are refused anywhere, so "a..b" fails as well as "..".
  return !name.empty() && name != "." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool ends_with_exe(std::string_view name) {
  // Something must stand before the suffix: ".exe" alone would leave an empty name once stripped.
  if (name.size() <= 4) return false;
  const auto tail = name.substr(name.size() - 4);
  for (std::size_t i = 0; i < 4; ++i) {
    const char c =
        tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != ".exe"[i]) return false;
  }
  return true;
}

bool is_executable_file(const std::filesystem::path& path) {
  std::error_code ec;
  // Folders can pass the X_OK test too, so the file type is checked first.
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> find_windows_tool(std::string_view name) {
  if (!is_plain_name(name)) return std::nullopt;
  const char* folder_text = std::getenv("TOVRA_WINDOWS_TOOLS");
  if (folder_text == nullptr || *folder_text == '\0') return std::nullopt;
  const std::filesystem::path folder(folder_text);
  if (!folder.is_absolute()) return std::nullopt;

  if (auto path = folder / std::string(name); is_executable_file(path)) return path;
  if (ends_with_exe(name)) {
    // "reg.exe" falls back to "reg", after the exact name has been tried.
    if (auto path = folder / std::string(name.substr(0, name.size() - 4));
        is_executable_file(path)) {
      return path;
    }
  }
  return std::nullopt;
}

}  // namespace tovra::platform
