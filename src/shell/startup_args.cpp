#include "shell/startup_args.hpp"

#include <string_view>

namespace tovra::shell {

bool parse_start_hidden(int argc, const char* const* argv) {
  if (argv == nullptr) return false;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] != nullptr && std::string_view(argv[i]) == "--hidden") return true;
  }
  return false;
}

}  // namespace tovra::shell
