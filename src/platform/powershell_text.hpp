#pragma once
// Handing outside text to PowerShell: values go into a script only as single-quoted literals,
// and a script that holds such a value travels base64-encoded, so no command-line quoting rule
// of the system or of powershell.exe can cut or change it.
#include <string>
#include <string_view>

namespace tovra::platform {

// `text` ready to stand between single quotes in a script: every character PowerShell reads as
// a single quote (the apostrophe and U+2018 to U+201B) is doubled. Invalid UTF-8 becomes U+FFFD.
std::string powershell_quote_body(std::string_view text);

// The argument of "-EncodedCommand" for `script`: its UTF-16LE code units in base64.
std::string powershell_encoded_command(std::string_view script);

// `script` as the host hands it to PowerShell when it reads the output: after a first line that
// makes PowerShell print UTF-8 (no byte-order mark) rather than the console's code page, so that
// non-ASCII names, titles and paths arrive unchanged.
std::string powershell_utf8_script(std::string_view script);

}  // namespace tovra::platform
