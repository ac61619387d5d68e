#pragma once
// Reading the values of uninstall entries and package keys: anything missing, unreadable or of
// another type counts as missing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.hpp"

namespace tovra::apps {

// A text value: REG_SZ, REG_EXPAND_SZ with its environment references expanded, or REG_MULTI_SZ
// with its items on separate lines; trailing NULs removed. The empty text when missing.
std::string read_registry_text(const platform::RegistryKey& key, std::string_view name);

// A 32-bit number: REG_DWORD or REG_DWORD_BIG_ENDIAN.
std::optional<std::uint32_t> read_registry_dword(const platform::RegistryKey& key,
                                                 std::string_view name);

}  // namespace tovra::apps
