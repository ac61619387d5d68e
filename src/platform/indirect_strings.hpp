#pragma once
// The shell's loader of indirect strings, which Store packages use for their display names.
#include <string>
#include <string_view>

namespace tovra::platform {

// Resolves a source such as "@{<package full name>?ms-resource:AppName}" to the text it names
// (SHLoadIndirectString on Windows); the empty text when the loader fails.
std::string load_shell_indirect_string(std::string_view source);

}  // namespace tovra::platform
