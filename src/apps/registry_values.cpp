#include "apps/registry_values.hpp"

#include <algorithm>

#include "platform/environment_strings.hpp"

namespace tovra::apps {

std::string read_registry_text(const platform::RegistryKey& key, std::string_view name) {
  const auto value = key.get_value(name);
  if (!value) return {};
  std::string text;
  const bool multi = value->type() == platform::RegistryValueType::MultiString;
  if (auto items = value->strings()) {
    // The stored form is the items each ended by a NUL, then one more NUL.
    for (const auto& item : *items) text += item + '\0';
  } else if (auto plain = value->text()) {
    text = value->type() == platform::RegistryValueType::ExpandString
               ? platform::expand_environment_strings(*plain)
               : std::move(*plain);
  } else {
    return {};
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (multi) std::replace(text.begin(), text.end(), '\0', '\n');
  return text;
}

std::optional<std::uint32_t> read_registry_dword(const platform::RegistryKey& key,
                                                 std::string_view name) {
  const auto value = key.get_value(name);
  if (!value) return std::nullopt;
  if (auto number = value->dword()) return number;
  return value->dword_big_endian();
}

}  // namespace tovra::apps
