#pragma once
// The pages send the user's e-mail address and password to the account service. When that is
// the local stand-in on loopback, any local program could be listening on its port instead, so
// the pages first have it answer a fresh challenge and ask the host what the answer must be:
// only the service that read the proof secret in this user's private data folder knows it.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::shell {

// Where the local account service keeps its data: TOVRA_SERVICE_DATA_DIR, else
// tovra/account-service under the user's local application data.
std::optional<std::filesystem::path> account_service_data_folder();

// The proof the service on `address` ("host:port", as the pages reach it) must give for
// `challenge`, in lower-case hexadecimal; or why there is none.
std::expected<std::string, std::string> account_service_proof(std::string_view address,
                                                              std::string_view challenge);

}  // namespace tovra::shell
