// The Windows programs under the system folder: not looked up yet, so none is found.
#include "platform/windows_tools.hpp"

namespace tovra::platform {

std::optional<std::filesystem::path> find_windows_tool(std::string_view) {
  return std::nullopt;
}

}  // namespace tovra::platform
