#include <windows.h>

#include "platform/this_process.hpp"
#include "platform/windows/not_available.hpp"

namespace tovra::platform {

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

std::optional<std::filesystem::path> executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

// SetCurrentProcessExplicitAppUserModelID comes with the desktop backend.
bool set_app_user_model_id(std::string_view) {
  return false;
}

// Thread descriptions (SetThreadDescription) come with the desktop backend.
void name_current_thread(std::string_view) {}

std::expected<void, std::string> run_on_thread_with_stack(std::size_t, std::string_view,
                                                          const std::function<void()>&) {
  return std::unexpected(windows::not_available());
}

}  // namespace tovra::platform
