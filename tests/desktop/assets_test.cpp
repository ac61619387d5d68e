// Finding, unpacking and typing the page files compiled into a program.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "desktop/test_pages.hpp"
#include "framework/page_assets.hpp"
#include "shell/app_context.hpp"
#include "support/temp_env.hpp"

namespace tovra::desktop_test {
namespace {

using framework::serve_asset;

std::string page_file(const std::string& name) {
  return testing::read_file(std::filesystem::path(TOVRA_SOURCE_DIR) / "tests/desktop/pages" / name);
}

std::string text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The build tries seeds until every page file has a slot of its own; seeds that differ only above
// the slot bits must still move a key, or a clash among the low seeds would hold for ever.
TEST(EmbeddedAssets, EverySeedBitMovesAKeysSlot) {
  for (const std::uint64_t slots : {16u, 64u, 1024u}) {
    std::set<std::uint64_t> seen;
    for (std::uint64_t high = 0; high < 32; ++high)
      seen.insert(framework::asset_key_hash("/assets/index-DDW5wwrG.js", high * slots) % slots);
    EXPECT_GT(seen.size(), 8u) << slots << " slots";
  }
}

TEST(EmbeddedAssets, RequestPathsFindTheirEntry) {
  struct Case {
    const char* request;
    const char* key;
    const char* type;
  } cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/popup", "/popup.html", "text/html"},
      {"/popup.html/", "/popup.html", "text/html"},
      {"/%70opup.html", "/popup.html", "text/html"},
      {"/assets/page%2Ejs", "/assets/page.js", "text/javascript"},
      {"/assets/page.js", "/assets/page.js", "text/javascript"},
      {"/leaf.png", "/leaf.png", "image/png"},
      {"/no/such/page", "/index.html", "text/html"},
      {"/%ZZpopup", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto served = serve_asset(test_pages(), c.request);
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(served->key, c.key);
    EXPECT_EQ(served->content_type, c.type);
    EXPECT_EQ(text(served->bytes), page_file(std::string(c.key).substr(1)));
  }
}

TEST(EmbeddedAssets, AMissingFileWithAnExtensionIsNotFound) {
  for (const char* request :
       {"/assets/stale.js", "/assets/main.css", "/nothing.png", "/a.b/c.txt", "/%2Fx.js"}) {
    SCOPED_TRACE(request);
    auto served = serve_asset(test_pages(), request);
    ASSERT_FALSE(served) << served->key;
    EXPECT_TRUE(served.error().starts_with("asset not found: ")) << served.error();
  }
  // A folder name with a dot does not make a page path a file.
  auto page = serve_asset(test_pages(), "/v1.2/settings");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->key, "/index.html");
}

TEST(EmbeddedAssets, AMissingMainDocumentIsAnError) {
  framework::EmbeddedAssets none;
  auto served = serve_asset(none, "/assets/x.js");
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "asset not found: assets/x.js");
}

TEST(EmbeddedAssets, ContentTypeComesFromTheBytesBeforeTheName) {
  using framework::asset_content_type;
  const auto bytes = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  EXPECT_EQ(asset_content_type("/fonts/a.woff2", bytes("wOF2\0\1")), "font/woff2");
  EXPECT_EQ(asset_content_type("/logo", bytes("\x89PNG\r\n\x1a\n....")), "image/png");
  EXPECT_EQ(asset_content_type("/main.css", bytes("body{}")), "text/css");
  EXPECT_EQ(asset_content_type("/route", bytes("<!doctype html>")), "text/html");
  EXPECT_EQ(asset_content_type("/data.bin", bytes("xyz")), "application/octet-stream");
}

// Every file of the page build is in the program, under its own key, with its own bytes.
TEST(EmbeddedAssets, ThePageBuildIsCompressedIntoTheProgram) {
  const std::filesystem::path build = TOVRA_BINARY_DIR "/webui";
  const auto pages = shell::embedded_pages();
  std::size_t files = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(build)) {
    if (!item.is_regular_file()) continue;
    ++files;
    const std::string key = "/" + std::filesystem::relative(item.path(), build).generic_string();
    SCOPED_TRACE(key);
    const auto* entry = framework::find_asset(pages, key);
    ASSERT_NE(entry, nullptr);
    auto bytes = framework::unpack_asset(*entry);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(text(*bytes), testing::read_file(item.path()));
  }
  EXPECT_EQ(pages.entries.size(), files);
  EXPECT_EQ(framework::find_asset(pages, "/index.htm"), nullptr);
  EXPECT_EQ(framework::find_asset(pages, "index.html"), nullptr);
}

}  // namespace
}  // namespace tovra::desktop_test
