/*
 * Computes the answer the local account service must give to a challenge: an HMAC-SHA-256 keyed
 * with the secret stored in the service's data folder. Address and challenge are checked before
 * the disk is touched, then the secret is read, trimmed and measured. Every failure returns a
 * message instead of a proof. The secret is read again on each call and is never part of the
 * result or of the messages built here.
 */
#include "shell/account_service_proof.hpp"

#include <algorithm>
#include <optional>

#include "core/environment.hpp"
#include "core/sha256.hpp"
#include "platform/known_folders.hpp"
#include "platform/stored_file.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::shell {
namespace {

// The service writes 64 characters; anything much larger is not its secret.
constexpr std::uint64_t kSecretMaxBytes = 4096;
// Measured after the surrounding whitespace is trimmed, so padding does not count towards it.
constexpr std::size_t kSecretMinLength = 32;

// The same rule the service applies to what it is asked to answer.
bool valid_challenge(std::string_view challenge) {
  return challenge.size() >= 16 && challenge.size() <= 128 &&
         std::ranges::all_of(challenge, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
         });
}

// Accepts printable ASCII without spaces. Ruling out control characters also keeps a zero byte out
// of the address, which the message layout below relies on.
bool valid_address(std::string_view address) {
  return !address.empty() && address.size() <= 300 &&
         std::ranges::all_of(address, [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

std::optional<std::filesystem::path> account_service_data_folder() {
  // A variable that is set but empty counts as not set and falls through to the default folder.
  if (auto chosen = core::environment_variable("TOVRA_SERVICE_DATA_DIR");
      chosen && !chosen->empty()) {
    return platform::path_from_utf8(*chosen);
  }
  const auto data_home = platform::local_app_data_folder();
  if (!data_home) return std::nullopt;
  return *data_home / "tovra" / "account-service";
}

std::expected<std::string, std::string> account_service_proof(std::string_view address,
                                                              std::string_view challenge) {
  if (!valid_address(address)) return std::unexpected(std::string("not a service address"));
  if (!valid_challenge(challenge)) {
    return std::unexpected(
        std::string("the challenge must be 16 to 128 letters, digits, \"-\" or \"_\""));
  }
  const auto folder = account_service_data_folder();
  if (!folder) return std::unexpected(std::string("the user's data folder is unknown"));
  auto stored = platform::read_stored_file(*folder / "proof_secret", kSecretMaxBytes);
  if (!stored) {
    // A missing file gets its own message because it means the service has not yet created its
    // secret; other read failures pass on their cause.
    if (stored.error().fault == platform::StoredFileFault::Missing) {
      return std::unexpected(std::string("the local account service has never run for this user"));
    }
    return std::unexpected("cannot read the account service's proof secret: " +
                           stored.error().message);
  }
  std::string_view secret = *stored;
  // Trims a trailing newline or other blanks so they do not become part of the key. For a secret
  // of blanks alone, min turns npos into the full size, the view becomes empty, and in the next
  // line npos + 1 wraps to 0, so nothing more is removed. The view points into `stored`, which
  // must live until the HMAC is done.
  secret.remove_prefix(std::min(secret.size(), secret.find_first_not_of(" \t\r\n")));
  secret.remove_suffix(secret.size() - (secret.find_last_not_of(" \t\r\n") + 1));
  if (secret.size() < kSecretMinLength) {
    return std::unexpected(std::string("the account service's proof secret is too short"));
  }
  // The service must build exactly these bytes, or the proofs differ. The zero bytes mark where
  // each part ends, so moving characters from address to challenge changes the message; neither
  // part can contain one after the checks above. They are appended as single characters because a
  // zero inside an appended C string would end it.
  std::string message = "tovra account service";
  message += '\0';
  message += address;
  message += '\0';
  message += challenge;
  return sha256::to_hex(sha256::hmac(secret, message));
}

}  // namespace tovra::shell
