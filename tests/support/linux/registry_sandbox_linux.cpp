#include "support/registry_sandbox.hpp"

namespace tovra::testing {

RegistrySandbox::RegistrySandbox() = default;
RegistrySandbox::~RegistrySandbox() = default;

bool running_under_wine() {
  return false;
}

bool windows_services_are_stand_ins() {
  return true;
}

}  // namespace tovra::testing
