#include "platform/file_system_kind.hpp"

namespace tovra::platform {

// Every Windows volume holds real files.
bool is_pseudo_file_system(const std::filesystem::path&) {
  return false;
}

}  // namespace tovra::platform
