/*
 * Loads WebView2Loader.dll from a given folder or the program's own and looks up the function that
 * creates a webview environment. Each step that fails ends in a text beginning with
 * kRuntimeMissing instead of a function pointer. Once the caller has used that pointer,
 * environment_failure_text words a failure of the creation itself.
 */
#include "framework/win32/webview2_loader.hpp"

#include <cstdio>

#include "platform/this_process.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows/system_error.hpp"

namespace tovra::framework::win32::webview2 {
namespace {

constexpr const wchar_t* kLoaderFile = L"WebView2Loader.dll";
constexpr const char* kEntryPoint = "CreateCoreWebView2EnvironmentWithOptions";

std::string hex(HRESULT result) {
  // Ten characters and the terminator fit: file not found gives 0x80070002.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

std::expected<CreateEnvironment, Error> load_loader(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kLoaderFile;
  HMODULE loader = LoadLibraryW(file.c_str());
  if (loader == nullptr) {
    // Read before the message is built, because later system calls may overwrite the thread's last
    // error.
    const DWORD code = GetLastError();
    return std::unexpected(std::string(kRuntimeMissing) + ": " + platform::utf8_from_path(file) +
                           " could not be loaded (error " + std::to_string(code) + ")");
  }
  const FARPROC entry = GetProcAddress(loader, kEntryPoint);
  if (entry == nullptr)
    return std::unexpected(std::string(kRuntimeMissing) + ": " + platform::utf8_from_path(file) +
                           " has no " + kEntryPoint);
  // The entry point's type is the documented one; GetProcAddress gives every symbol one type.
  return reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(entry));
}

std::expected<CreateEnvironment, Error> load_loader_beside_program() {
  const auto program = platform::executable_path();
  if (!program)
    return std::unexpected(std::string(kRuntimeMissing) +
                           ": the program's folder is not known, so WebView2Loader.dll cannot be "
                           "found");
  return load_loader(program->parent_path());
}

std::string environment_failure_text(HRESULT result) {
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
      result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
    // The loader's own answer goes along, in the system's words too: it is what a support
    // request needs.
    const DWORD code = HRESULT_CODE(result);
    // For 0x80070002 the code is 2, so the text shows the full result and the system's wording for
    // error 2.
    return std::string(kRuntimeMissing) +
           ": install the Microsoft Edge WebView2 Runtime, then start Tovra again (error " +
           hex(result) + ": " + platform::windows::system_error_text(code) + ")";
  }
  // Other results do not point to a missing runtime, so this text leaves out the advice to install
  // it.
  return "The webview could not start (" + hex(result) + ")";
}

}  // namespace tovra::framework::win32::webview2
