/*
 * Turns a request path into the bytes and content type of an embedded file. serve_asset decodes
 * the path, looks up a short list of candidate keys with find_asset and unpacks the first that
 * exists; the type is judged from the unpacked bytes, so it has to come last. An entry that exists
 * but fails to unpack ends the request with an error and no further candidate is tried. Nothing is
 * cached between requests.
 */
#include "framework/page_assets.hpp"

#include <brotli/decode.h>

#include <array>

namespace tovra::framework {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that are not UTF-8 become U+FFFD, as a lossy decoder does.
std::string valid_utf8(const std::string& in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    // A length still 0 after the tests below marks a byte that cannot start a sequence; min is the
    // smallest code point that needs that length.
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (c < 0x80) {
      out += in[i++];
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, min = 0x10000;
    }
    // Checked before the loop, so the reads of in[i + k] stay inside the string when a sequence is
    // cut short.
    bool ok = len != 0 && i + len <= in.size();
    std::uint32_t cp = len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(in[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 80 decodes to 0, below
    // the minimum 0x800.
    ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (ok) {
      out.append(in, i, len);
      i += len;
    } else {
      out += kReplacement;
      // Skips one byte only, so a valid character right after a bad lead byte survives; E0 80 80
      // becomes three replacements.
      ++i;
    }
  }
  return out;
}

std::string percent_decoded(std::string_view path) {
  std::string bytes;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A "%" without two hex digits after it is copied as it stands. "%41" gives 4 * 16 + 1 = 65,
    // "A".
    if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 &&
        hex_value(path[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
      i += 2;
    } else {
      bytes += path[i];
    }
  }
  // Checked only once every escape is decoded, because a character can span several: "%C3%A9" is a
  // single one.
  return valid_utf8(bytes);
}

bool starts_with(const std::vector<std::uint8_t>& bytes, std::string_view magic,
                 std::size_t offset = 0) {
  if (bytes.size() < offset + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i)
    if (bytes[offset + i] != static_cast<std::uint8_t>(magic[i])) return false;
  return true;
}

}  // namespace

const EmbeddedAsset* find_asset(const EmbeddedAssets& assets, std::string_view key) {
  if (assets.slots.empty()) return nullptr;
  // One slot is tried with no probing, so the table must be built with this same hash and seed and
  // hold at most one key per slot.
  const auto slot = assets.slots[asset_key_hash(key, assets.seed) % assets.slots.size()];
  // A negative slot holds no entry.
  if (slot < 0 || static_cast<std::size_t>(slot) >= assets.entries.size()) return nullptr;
  const EmbeddedAsset& entry = assets.entries[static_cast<std::size_t>(slot)];
  // An unknown key also hashes to some slot, so the stored key has to be compared.
  return entry.key == key ? &entry : nullptr;
}

std::expected<std::vector<std::uint8_t>, Error> unpack_asset(const EmbeddedAsset& asset) {
  // asset.size is the unpacked length. The decoder gets it as the buffer's capacity and writes
  // back the length it produced, which must be equal.
  std::vector<std::uint8_t> bytes(asset.size);
  std::size_t size = bytes.size();
  // A zero-length output buffer still needs a valid pointer.
  std::uint8_t dummy = 0;
  if (BrotliDecoderDecompress(asset.stored.size(), asset.stored.data(), &size,
                              bytes.empty() ? &dummy : bytes.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != asset.size)
    return std::unexpected("asset could not be unpacked: " + std::string(asset.key));
  return bytes;
}

std::string asset_content_type(std::string_view path, const std::vector<std::uint8_t>& bytes) {
  // Signatures go before the extension: a PNG stored as "x.txt" is still "image/png".
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return "image/gif";
  // RIFF is a container for other formats too; the one inside is named at offset 8, after the
  // four-byte length.
  if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) return "image/webp";
  if (starts_with(bytes, "wOF2")) return "font/woff2";
  if (starts_with(bytes, "wOFF")) return "font/woff";

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kByExtension{{
      {"ico", "image/vnd.microsoft.icon"},
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"wasm", "application/wasm"},
      {"map", "application/json"},
  }};
  const auto name =
      path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  // Searched in the last path part only, so "/v1.2/page" has no extension and is HTML. The table
  // match is case-sensitive: "X.JS" ends as "application/octet-stream".
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const auto extension = name.substr(dot + 1);
  for (const auto& [ext, type] : kByExtension)
    if (ext == extension) return std::string(type);
  return "application/octet-stream";
}

std::expected<ServedAsset, Error> serve_asset(const EmbeddedAssets& assets,
                                              std::string_view request_path) {
  // Drops one trailing slash, so "/popup/" is answered like "/popup", and "/" becomes empty and
  // turns into "index.html".
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decoded(request_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  const std::string key = "/" + path;
  // A missing file with an extension (a stale "/assets/x.js") is not a page of the app: answering
  // it with the main document would hand HTML to a script tag.
  const auto last_part = std::string_view(key).substr(key.rfind('/') + 1);
  const bool names_a_file = last_part.find('.') != std::string_view::npos;
  for (const std::string& candidate :
       {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    // The fallback document comes last in the list, so "/assets/x.js" has tried its own three keys
    // by now. The last test keeps a request for "/index.html" itself from being cut off.
    if (names_a_file && candidate == "/index.html" && key != candidate) break;
    const EmbeddedAsset* entry = find_asset(assets, candidate);
    if (entry == nullptr) continue;
    auto bytes = unpack_asset(*entry);
    if (!bytes) return std::unexpected(bytes.error());
    // Uses the key that answered, not the request: "/popup" served from "/popup.html" is typed by
    // ".html".
    std::string type = asset_content_type(candidate, *bytes);
    return ServedAsset{candidate, std::move(*bytes), std::move(type)};
  }
  return std::unexpected("asset not found: " + path);
}

}  // namespace tovra::framework
