/*
 * Answers questions about the running process and sets up its identity and threads. Text crosses
 * the Win32 boundary as UTF-16 and is UTF-8 on the caller's side. The last function starts a
 * thread with a chosen stack size, names it through the same helper callers can use, and waits for
 * it to finish.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <shobjidl.h>

#include "platform/this_process.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::platform {

// Rebuilds the arguments from the wide command line, because argv is in the process's code page
// and may have lost characters. The program name at index 0 is skipped; argv serves only if the
// split fails.
std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) {
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 1; i < count; ++i) args.push_back(windows::utf8_from_wide(wide[i]));
  ::LocalFree(wide);
  return args;
}

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

std::optional<std::filesystem::path> executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    // A truncated result returns the full buffer size, so only a smaller length proves the path
    // complete; otherwise the buffer doubles, from 260 to 520 and on.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

bool set_app_user_model_id(std::string_view id) {
  // c_str would end at an embedded null and set a shortened id.
  if (id.empty() || id.find('\0') != std::string_view::npos) return false;
  return SUCCEEDED(::SetCurrentProcessExplicitAppUserModelID(windows::wide_from_utf8(id).c_str()));
}

// SetThreadDescription came with Windows 10 1607 and is missing from the compiler's headers, so it
// is looked up where it exists.
void name_current_thread(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return;
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  // On a system without the function the thread simply stays unnamed.
  if (set_description != nullptr)
    set_description(::GetCurrentThread(), windows::wide_from_utf8(name).c_str());
}

namespace {

// Lives on the starting thread's stack, with fn only pointed to. That holds because
// run_on_thread_with_stack waits for the thread before returning.
struct ThreadStart {
  const std::function<void()>* fn;
  std::string name;
};

DWORD WINAPI thread_main(void* data) {
  const auto* start = static_cast<ThreadStart*>(data);
  name_current_thread(start->name);
  (*start->fn)();
  return 0;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          std::string_view name,
                                                          const std::function<void()>& fn) {
  ThreadStart start{&fn, std::string(name)};
  // The size is the stack's reservation, as a thread's stack size is on the other backend.
  const HANDLE thread = ::CreateThread(nullptr, stack_bytes, thread_main, &start,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    // Saved at once, since later calls may overwrite the last error and the code is used twice.
    const DWORD error = ::GetLastError();
    return std::unexpected(windows::system_error_text(error) + " (os error " +
                           std::to_string(error) + ")");
  }
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return {};
}

}  // namespace tovra::platform
