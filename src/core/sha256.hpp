#pragma once
// SHA-256 and HMAC-SHA256, for the few places that must check a keyed proof. The Windows build
// has no crypto library to lean on, so both are written out once here.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovra::sha256 {

using Digest = std::array<std::uint8_t, 32>;

Digest hash(std::string_view bytes);
Digest hmac(std::string_view key, std::string_view message);

// Lower-case hexadecimal, as the account service writes its proofs.
std::string to_hex(const Digest& digest);

}  // namespace tovra::sha256
