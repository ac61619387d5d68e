#include "framework/navigation.hpp"

#include <gtest/gtest.h>

namespace tovra::framework {
namespace {

constexpr std::string_view kPages = "tovra://localhost";

TEST(Navigation, OnlyOurOwnOriginLoadsAndOnlyAFollowedWebLinkLeavesForTheBrowser) {
  using enum NavigationVerdict;
  struct Case {
    const char* target;
    NavigationVerdict link;   // the user followed a link there
    NavigationVerdict other;  // a script, form, drop or redirect went there
  };
  const Case cases[] = {
      {"tovra://localhost/index.html", Load, Load},
      {"tovra://localhost/popup.html#card", Load, Load},
      {"TOVRA://LocalHost/index.html?x=1", Load, Load},
      {"tovra://localhost", Load, Load},
      // Not our origin, though close to it.
      {"tovra://localhost:8080/index.html", Refuse, Refuse},
      {"tovra://user@localhost/index.html", Refuse, Refuse},
      {"tovra://localhost.evil.example/index.html", Refuse, Refuse},
      {"tovra://evil.example/index.html", Refuse, Refuse},
      {"tovra:///index.html", Refuse, Refuse},
      // The web: the user's browser, and only when the user followed a link.
      {"https://tovra.example/help", OpenExternally, Refuse},
      {"http://127.0.0.1:9/elsewhere", OpenExternally, Refuse},
      {"https://localhost/index.html", OpenExternally, Refuse},
      {"mailto:support@tovra.example", OpenExternally, Refuse},
      // Never: local files, inline documents and other schemes.
      {"file:///home/user/Downloads/report.pdf", Refuse, Refuse},
      {"file://localhost/etc/passwd", Refuse, Refuse},
      {"data:text/html,<p>hi</p>", Refuse, Refuse},
      {"about:blank", Refuse, Refuse},
      {"blob:tovra://localhost/0b6c", Refuse, Refuse},
      {"smb://host/share", Refuse, Refuse},
      {"/index.html", Refuse, Refuse},
      {"", Refuse, Refuse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(navigation_verdict(c.target, NavigationCause::Link, kPages), c.link);
    EXPECT_EQ(navigation_verdict(c.target, NavigationCause::Other, kPages), c.other);
  }
}

TEST(Navigation, AnOriginIsSchemeHostAndAPortOtherThanTheDefault) {
  struct Case {
    const char* url;
    std::optional<Origin> origin;
  };
  const Case cases[] = {
      {"tovra://localhost/index.html", Origin{"tovra", "localhost", {}}},
      {"HTTPS://Tovra.Example:443/a?b#c", Origin{"https", "tovra.example", {}}},
      {"http://tovra.example:80", Origin{"http", "tovra.example", {}}},
      {"http://tovra.example:8080/", Origin{"http", "tovra.example", 8080}},
      {"https://tovra.example\\@evil.example/", Origin{"https", "tovra.example", {}}},
      {"http://[::1]:27630/rest", Origin{"http", "[::1]", 27630}},
      {"http://[::1/", std::nullopt},
      {"http://tovra.example:99999/", std::nullopt},
      {"http://tovra.example:8o/", std::nullopt},
      {"http://user:pass@tovra.example/", std::nullopt},
      {"https:relative", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"1http://tovra.example/", std::nullopt},
      {"://tovra.example/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(origin_of(c.url), c.origin);
  }
}

TEST(Navigation, TheRequestPathIsWhatFollowsTheAuthority) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://tovra.localhost/index.html", "/index.html"},
      {"http://tovra.localhost/assets/main.js?v=2#top", "/assets/main.js"},
      {"http://tovra.localhost/%70opup", "/%70opup"},
      {"http://tovra.localhost/", "/"},
      {"http://tovra.localhost", ""},
      {"http://tovra.localhost?x=/y", ""},
      {"http://tovra.localhost#/a", ""},
      {"tovra://localhost/popup.html", "/popup.html"},
      {"mailto:someone@example.com", ""},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(url_path(url), path) << url;
}

}  // namespace
}  // namespace tovra::framework
