#pragma once
// The error text of a Windows service whose backend is not written yet.
#include <string>

namespace tovra::platform::windows {

inline std::string not_available() {
  return "not available on Windows yet";
}

}  // namespace tovra::platform::windows
