/*
 * Sorts navigations by reducing the target and the page's own address to origins and comparing
 * them. origin_of does the parsing and gives nothing for an address it cannot read, which
 * is_same_origin counts as a mismatch, so such a target is left to the shell-open check or
 * refused. No state is kept between calls.
 */
#include "framework/navigation.hpp"

#include <cctype>

#include "framework/app.hpp"

namespace tovra::framework {
namespace {

char lower(char c) {
  // The cast matters: std::tolower is undefined for a negative char, which a non-ASCII byte can
  // be.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string lowered(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) out += lower(c);
  return out;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

}  // namespace

std::optional<Origin> origin_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url[0])))
    return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  for (const char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // A backslash ends the authority as a slash does in web addresses.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  if (authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The brackets stay in the host, so the colons of an IPv6 literal are not taken for a port:
    // "[::1]:8080" splits into "[::1]" and "8080".
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const auto last = authority.rfind(':'); last != std::string_view::npos) {
    host = authority.substr(0, last);
    port = authority.substr(last + 1);
  }
  if (host.empty()) return std::nullopt;

  Origin origin{lowered(scheme), lowered(host), std::nullopt};
  if (!port.empty()) {
    unsigned value = 0;
    for (const char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Tested after each digit, so value never passes 655359 and cannot wrap, however long the
      // digits run.
      if (value > 65535) return std::nullopt;
    }
    origin.port = static_cast<std::uint16_t>(value);
  }
  if (origin.port && origin.port == default_port(origin.scheme)) origin.port.reset();
  return origin;
}

std::string url_path(std::string_view url) {
  const auto scheme_end = url.find("//");
  if (scheme_end == std::string_view::npos) return "";
  const auto end = url.find_first_of("/\\?#", scheme_end + 2);
  if (end == std::string_view::npos || (url[end] != '/' && url[end] != '\\')) return "";
  const std::string_view path = url.substr(end);
  return std::string(path.substr(0, path.find_first_of("?#")));
}

bool is_same_origin(std::string_view url, std::string_view page_origin) {
  const auto ours = origin_of(page_origin);
  const auto theirs = origin_of(url);
  // Both must parse: two empty optionals would otherwise compare equal.
  return ours && theirs && *ours == *theirs;
}

NavigationVerdict navigation_verdict(std::string_view target, NavigationCause cause,
                                     std::string_view page_origin) {
  // Tested before the cause, so a followed link to one of our own pages loads here and never
  // reaches shell open.
  if (is_same_origin(target, page_origin)) return NavigationVerdict::Load;
  if (cause == NavigationCause::Link && check_shell_open_url(target))
    return NavigationVerdict::OpenExternally;
  return NavigationVerdict::Refuse;
}

}  // namespace tovra::framework
