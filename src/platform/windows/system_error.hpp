#pragma once
// The system's own description of a Win32 error code, as UTF-8 without the trailing line break.
#include <string>

namespace tovra::platform::windows {

std::string system_error_text(unsigned long error);
// The description of GetLastError() as it stands now.
std::string last_error_text();

}  // namespace tovra::platform::windows
