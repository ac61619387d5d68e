#pragma once
// Environment-variable references in texts, as REG_EXPAND_SZ values hold them.
#include <string>
#include <string_view>

namespace tovra::platform {

// Replaces each "%NAME%" whose variable is set by its value; a reference to an unset variable
// and a lone "%" stay as written (ExpandEnvironmentStrings on Windows).
std::string expand_environment_strings(std::string_view text);

}  // namespace tovra::platform
