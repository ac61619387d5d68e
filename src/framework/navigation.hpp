#pragma once
// Where a window's page may go. The pages stay on the application's own origin: a link the user
// follows to the web goes to their browser through shell open, and every other address (files,
// other origins, other schemes) is refused, so no page is ever replaced by something else.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::framework {

// An address's origin: scheme and host in lower case, and the port unless it is the scheme's
// default.
struct Origin {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  bool operator==(const Origin&) const = default;
};

// The origin of `url`; none for an address without a host (file:///, data:, about:, mailto:, a
// relative path), with user information, or that does not parse.
std::optional<Origin> origin_of(std::string_view url);

// The path of `url` ("/assets/x.js"): after its authority, without query or fragment; "" when it
// has none.
std::string url_path(std::string_view url);

// True when `url` belongs to `page_origin` ("tovra://localhost").
bool is_same_origin(std::string_view url, std::string_view page_origin);

// How a navigation started: the user following a link, or anything else (script, form, drop,
// redirect).
enum class NavigationCause { Link, Other };

enum class NavigationVerdict {
  Load,            // one of our own pages
  OpenExternally,  // a followed link shell open allows: the page stays, the user's browser gets it
  Refuse,          // the page stays
};

NavigationVerdict navigation_verdict(std::string_view target, NavigationCause cause,
                                     std::string_view page_origin);

}  // namespace tovra::framework
