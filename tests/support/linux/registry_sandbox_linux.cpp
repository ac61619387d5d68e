#include "support/registry_sandbox.hpp"

namespace tovra::testing {

RegistrySandbox::RegistrySandbox() = default;
RegistrySandbox::~RegistrySandbox() = default;

bool running_under_wine() {
  return false;
}

}  // namespace tovra::testing
