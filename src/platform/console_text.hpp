#pragma once
// The messages of the system's console programs (taskkill, shutdown, ...) as text.
#include <string>
#include <string_view>

namespace tovra::platform {

// What a console program wrote to a pipe, as UTF-8. Windows' own tools write in the code page of
// their console, which for a child started without a window of its own is the OEM code page; the
// stand-ins on this backend write UTF-8. Bytes the code page cannot carry become U+FFFD.
std::string text_from_console_output(std::string_view bytes);

}  // namespace tovra::platform
