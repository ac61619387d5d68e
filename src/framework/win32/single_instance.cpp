#include "framework/win32/single_instance.hpp"

#include <sddl.h>

#include <thread>

#include "framework/win32/desktop_app.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::framework::win32 {
namespace {

using namespace std::chrono_literals;

// The user's security identifier as text; empty when it cannot be read.
std::wstring user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::wstring text;
  std::string buffer(size, '\0');
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      text = sid;
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

}  // namespace

std::wstring instance_name(std::string_view identifier) {
  // "Local\": this session's namespace; the user's identifier keeps other users apart in it.
  std::wstring name = L"Local\\" + platform::windows::wide_from_utf8(identifier) + L".instance";
  if (const std::wstring sid = user_sid(); !sid.empty()) name += L"." + sid;
  return name;
}

InstanceClaim claim_instance(const std::wstring& name, bool activate,
                             std::chrono::milliseconds wait) {
  InstanceClaim claim;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = GetLastError();
  if (mutex == nullptr) {
    claim.problem = system_error_text(error);
    // Another user's object of that name, or one we may not open: someone holds it.
    claim.another_runs = error == ERROR_ACCESS_DENIED;
    return claim;
  }
  if (error != ERROR_ALREADY_EXISTS) {
    claim.mutex = mutex;
    return claim;
  }
  CloseHandle(mutex);
  claim.another_runs = true;
  if (!activate) return claim;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (HWND holder = FindWindowW(kLoopWindowClass, name.c_str())) {
      DWORD pid = 0;
      GetWindowThreadProcessId(holder, &pid);
      // The holder may bring its window to the front only with this start's leave.
      AllowSetForegroundWindow(pid);
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutW(holder, kActivateMessage, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000,
                              &answer) != 0 &&
          answer == 1)
        return claim;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(100ms);
  }
  claim.problem = "the running instance did not answer";
  return claim;
}

}  // namespace tovra::framework::win32
