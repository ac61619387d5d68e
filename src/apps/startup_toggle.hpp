#pragma once
// Switching one startup entry off (with a backup of what it had) or on again.
#include <expected>
#include <string>
#include <string_view>

namespace tovra::apps {

// The placeholder that stands, once and inside single quotes, for the entry's name in the
// enable and disable scripts.
inline constexpr std::string_view kStartupNamePlaceholder = "__NAME__";

// The script that switches entry `name` on (`enabled`) or off, the name filled in as a
// single-quoted literal.
std::string startup_toggle_script(std::string_view name, bool enabled);

// Runs that script and answers its JSON text when it found something to change, else one of
// the error texts the page shows. A blank name is refused before anything starts.
std::expected<std::string, std::string> set_startup_entry_state(std::string_view name,
                                                                bool enabled);

}  // namespace tovra::apps
