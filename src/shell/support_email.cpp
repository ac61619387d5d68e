#include "shell/support_email.hpp"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "core/environment.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "platform/https_post.hpp"

namespace tovra::shell {
namespace {

constexpr std::chrono::milliseconds kConnectTimeout{10'000};
constexpr std::chrono::milliseconds kTotalTimeout{30'000};

// "" when unset or not valid UTF-8.
std::string env_text(const char* name) {
  auto value = core::environment_variable(name);
  if (!value || text::decode_utf8_lossy(*value) != *value) return {};
  return std::move(*value);
}

std::string setting(const char* name, const char* fallback) {
  auto value = env_text(name);
  return value.empty() ? std::string(fallback) : value;
}

std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#x27;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string line_feeds_to_br(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\n') {
      out += "<br>";
    } else {
      out += c;
    }
  }
  return out;
}

// A header value may hold tabs, visible ASCII and bytes above 0x7F; anything else (a line break
// above all) would let the key rewrite the request.
bool is_header_value(std::string_view s) {
  for (unsigned char c : s) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

struct Reason {
  long code;
  std::string_view phrase;
};

// The standard reason phrases; the server's own status line is not trusted to carry one.
constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

std::string_view reason_phrase(long code) {
  for (const auto& reason : kReasons) {
    if (reason.code == code) return reason.phrase;
  }
  return "<unknown status code>";
}

std::expected<void, std::string> post(const std::string& url, const std::string& key,
                                      const std::string& body) {
  if (!is_header_value(key)) {
    return std::unexpected(std::string("invalid Authorization header value"));
  }
  platform::HttpsPostRequest request{
      .url = url,
      .headers = {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}},
      .body = body,
      .ca_file = env_text("TOVRA_EMAIL_CA_FILE"),
      .connect_timeout = kConnectTimeout,
      .total_timeout = kTotalTimeout,
  };
  const auto code = platform::https_post(request);
  if (!code) return std::unexpected(code.error());
  if (*code >= 200 && *code <= 299) return {};
  return std::unexpected("Failed to send: " + std::to_string(*code) + " " +
                         std::string(reason_phrase(*code)));
}

// Compact JSON, members sorted by name.
std::string support_email_body(const std::string& name, const std::string& email,
                               const std::string& message, const std::string& from_address,
                               const std::string& support_address) {
  const std::string html = "<p><strong>From:</strong> " + html_escape(name) + " (" +
                           html_escape(email) + ")</p><p><strong>Message:</strong></p><p>" +
                           line_feeds_to_br(html_escape(message)) + "</p>";
  json::Ordered body = json::Ordered::object();
  body["from"] = "Tovra Support <" + from_address + ">";
  body["html"] = html;
  body["reply_to"] = email;
  body["subject"] = "Support request from " + name;
  body["to"] = json::Ordered::array({support_address});
  return json::dump_compact(body);
}

}  // namespace

std::expected<void, std::string> send_support_email_task(const std::string& name,
                                                         const std::string& email,
                                                         const std::string& message) {
  try {
    const std::string key = env_text("RESEND_API_KEY");
    const std::string base = setting("TOVRA_EMAIL_API_BASE", "https://api.resend.com");
    const std::string from = setting("TOVRA_EMAIL_FROM", "support@tovra.app");
    const std::string support = setting("TOVRA_SUPPORT_EMAIL", "support@tovra.app");
    return post(base + "/emails", key, support_email_body(name, email, message, from, support));
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace tovra::shell
