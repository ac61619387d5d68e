#pragma once
// The support request: the user's name, address and message sent as one e-mail to the support
// mailbox through the e-mail service's HTTP API.
//
// Settings, read from the environment at each call (unset or empty: the default):
//   RESEND_API_KEY        bearer key of the e-mail API (default: none, an empty key is sent)
//   TOVRA_EMAIL_API_BASE  HTTPS base address of the API (default "https://api.resend.com")
//   TOVRA_EMAIL_FROM      sender mailbox (default "support@tovra.app")
//   TOVRA_SUPPORT_EMAIL   mailbox that receives the requests (default "support@tovra.app")
//   TOVRA_EMAIL_CA_FILE   PEM file of trusted certificates (default: the system's store)
// The key is never logged and never part of an error text.
#include <expected>
#include <string>

namespace tovra::shell {

// Blocking: one POST to <base>/emails. Success on a 2xx answer; otherwise
// "Failed to send: <code> <reason phrase>", or the HTTP client's own text when no answer came.
std::expected<void, std::string> send_support_email_task(const std::string& name,
                                                         const std::string& email,
                                                         const std::string& message);

}  // namespace tovra::shell
