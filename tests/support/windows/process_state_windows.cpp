/*
 * Answers the tests' questions about processes, tools and time zones for Windows, where some
 * answers are fixed. Hiding the tools means pointing a variable at an empty folder that stays
 * until the process exits.
 */
#include <windows.h>

#include <string>

#include "platform/utf8_path.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_env.hpp"

namespace tovra::testing {

void hide_windows_tools(ScopedEnv& env) {
  static const TempDir empty;
  env.set("TOVRA_WINDOWS_TOOLS", platform::utf8_from_path(empty.path()));
}

std::optional<std::filesystem::path> system_programs_folder() {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  // A buffer that is too small yields the size needed, not an error, hence the upper check.
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::filesystem::path(std::wstring(folder, length));
}

bool files_need_execute_permission() {
  return false;
}

bool process_has_ended(int pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return true;
  // The zero timeout only polls: a process handle becomes signalled once its process has ended.
  const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

bool local_zone_follows_tz() {
  return false;
}

}  // namespace tovra::testing
