#pragma once
// Finding the WebView2 runtime: the loader library next to the program gives the entry point
// that creates a webview environment; what the user is told when there is none.
#include <windows.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/win32/webview2_interfaces.hpp"

namespace tovra::framework::win32::webview2 {

// Every text that says the webview cannot run on this machine begins so.
inline constexpr std::string_view kRuntimeMissing = "The WebView2 runtime is missing";

// The entry point of WebView2Loader.dll in `folder` (loaded by its full path, never searched
// for), or the runtime-missing text saying why not. The library stays loaded.
std::expected<CreateEnvironment, Error> load_loader(const std::filesystem::path& folder);

// The same for the folder that holds the running program.
std::expected<CreateEnvironment, Error> load_loader_beside_program();

// What the user is told when creating the environment failed with `result`.
std::string environment_failure_text(HRESULT result);

}  // namespace tovra::framework::win32::webview2
