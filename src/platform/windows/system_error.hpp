#pragma once
// The system's description of a Win32 error code, as UTF-8 without the trailing line break.
#include <string>

namespace tovra::platform::windows {

std::string system_error_text(unsigned long code);

}  // namespace tovra::platform::windows
