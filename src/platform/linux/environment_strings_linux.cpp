#include <cstdlib>

#include "platform/environment_strings.hpp"

namespace tovra::platform {

std::string expand_environment_strings(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto open = text.find('%', pos);
    const auto close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    const std::string name(text.substr(open + 1, close - open - 1));
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      out += value;
      pos = close + 1;
    } else {
      // Not a reference: keep the "%" and look for one starting at the closing "%".
      out += '%';
      out.append(name);
      pos = close;
    }
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace tovra::platform
