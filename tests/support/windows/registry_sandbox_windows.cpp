/*
 * Redirects HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE of the whole process into a private key for
 * as long as any RegistrySandbox lives. The first object creates the keys and sets the overrides,
 * nested ones only raise g_depth, and the last one to go undoes it all. The mutex guards the count
 * and the shared g_sandbox.
 */
#include <windows.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "support/registry_sandbox.hpp"

namespace tovra::testing {
namespace {

constexpr const wchar_t* kSandboxParent = L"Software\\TovraTestSandbox";
constexpr const wchar_t* kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct Sandbox {
  std::wstring path;  // below the real HKCU
  HKEY current_user = nullptr;
  HKEY local_machine = nullptr;
};

std::mutex g_mutex;
int g_depth = 0;
Sandbox g_sandbox;

HKEY create(HKEY parent, const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create the registry sandbox");
  return key;
}

void close(HKEY key) {
  if (key != nullptr) ::RegCloseKey(key);
}

}  // namespace

RegistrySandbox::RegistrySandbox() {
  std::lock_guard guard(g_mutex);
  if (g_depth++ > 0) return;
  static unsigned counter = 0;
  // The process id separates test programs running at once, and the counter separates sandboxes
  // within one: the second in process 4120 ends in "4120-2".
  g_sandbox.path = std::wstring(kSandboxParent) + L"\\" + std::to_wstring(::GetCurrentProcessId()) +
                   L"-" + std::to_wstring(++counter);
  close(create(HKEY_CURRENT_USER, kSandboxParent));
  g_sandbox.current_user = create(HKEY_CURRENT_USER, g_sandbox.path + L"\\HKCU");
  g_sandbox.local_machine = create(HKEY_CURRENT_USER, g_sandbox.path + L"\\HKLM");
  if (::RegOverridePredefKey(HKEY_CURRENT_USER, g_sandbox.current_user) != ERROR_SUCCESS ||
      ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, g_sandbox.local_machine) != ERROR_SUCCESS) {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    // A constructor that throws gets no destructor call, so the count is given back here.
    --g_depth;
    throw std::runtime_error("cannot redirect the registry into the sandbox");
  }
  // These go through the overrides, so the Run keys land inside the sandbox.
  close(create(HKEY_CURRENT_USER, kRun));
  close(create(HKEY_LOCAL_MACHINE, kRun));
}

RegistrySandbox::~RegistrySandbox() {
  std::lock_guard guard(g_mutex);
  // The overrides have to be lifted before the deletion below, because the stored path is relative
  // to the real HKEY_CURRENT_USER.
  if (--g_depth > 0) return;
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  close(g_sandbox.current_user);
  close(g_sandbox.local_machine);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, g_sandbox.path.c_str());
  ::RegDeleteKeyExW(HKEY_CURRENT_USER, g_sandbox.path.c_str(), KEY_WOW64_64KEY, 0);
  g_sandbox = {};
}

bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool windows_services_are_stand_ins() {
  return false;
}

}  // namespace tovra::testing
