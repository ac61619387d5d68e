#include "core/text.hpp"
#include "platform/console_text.hpp"

namespace tovra::platform {

std::string text_from_console_output(std::string_view bytes) {
  return text::decode_utf8_lossy(bytes);
}

}  // namespace tovra::platform
