// The registry on Windows (Reg* calls): not written yet; every key answers that the registry
// cannot be reached.
#include "platform/registry.hpp"

namespace tovra::platform {
namespace {

std::unexpected<RegistryError> unavailable() {
  return std::unexpected(registry_error(kErrorRegistryIoFailed));
}

}  // namespace

struct RegistryKey::State {};

RegistryResult<RegistryKey> RegistryKey::open(RegistryHive, std::string_view, RegistryAccess) {
  return unavailable();
}

RegistryResult<RegistryKey> RegistryKey::create(RegistryHive, std::string_view) {
  return unavailable();
}

RegistryResult<void> RegistryKey::set_value(std::string_view, const RegistryValue&) const {
  return unavailable();
}

RegistryResult<RegistryValue> RegistryKey::get_value(std::string_view) const {
  return unavailable();
}

RegistryResult<void> RegistryKey::delete_value(std::string_view) const {
  return unavailable();
}

RegistryResult<std::vector<std::string>> RegistryKey::subkey_names() const {
  return unavailable();
}

RegistryResult<std::vector<RegistryNamedValue>> RegistryKey::values() const {
  return unavailable();
}

RegistryResult<void> RegistryKey::delete_subkey(std::string_view) const {
  return unavailable();
}

RegistryResult<void> RegistryKey::delete_tree(std::string_view) const {
  return unavailable();
}

}  // namespace tovra::platform
