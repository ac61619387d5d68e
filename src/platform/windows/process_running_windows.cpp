// Whether a process id stands for a running process (OpenProcess, GetExitCodeProcess).
#include <windows.h>

#include "platform/this_process.hpp"

namespace tovra::platform {

bool process_may_be_running(std::uint32_t pid) {
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool running = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

}  // namespace tovra::platform
