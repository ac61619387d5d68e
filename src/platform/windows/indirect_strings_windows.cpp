// SHLoadIndirectString: not written yet; the loader's failure is the empty text.
#include "platform/indirect_strings.hpp"

namespace tovra::platform {

std::string load_shell_indirect_string(std::string_view) {
  return {};
}

}  // namespace tovra::platform
