#pragma once
// Serving the page files compiled into the program: finding the entry for a request path,
// unpacking it and naming its content type.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "framework/application.hpp"

namespace tovra::framework {

struct ServedAsset {
  std::string key;  // the entry that answered ("/index.html")
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

// The entry stored under exactly `key`, or nullptr; one hash and one comparison.
const EmbeddedAsset* find_asset(const EmbeddedAssets& assets, std::string_view key);

// The entry's bytes, unpacked anew on every call.
std::expected<std::vector<std::uint8_t>, Error> unpack_asset(const EmbeddedAsset& asset);

// The content type: from the bytes where they show it (images, fonts), else from the path's
// extension; a path without one is a document.
std::string asset_content_type(std::string_view path, const std::vector<std::uint8_t>& bytes);

// Answers a request path ("/popup", "/assets/x.js"): the entry of that key, else the key with
// ".html", else with "/index.html", else "/index.html" for a path without an extension; an error
// ("asset not found: ...") when none of these is there.
std::expected<ServedAsset, Error> serve_asset(const EmbeddedAssets& assets,
                                              std::string_view request_path);

}  // namespace tovra::framework
