#include "apps/appx_manifest.hpp"

#include <cstring>
#include <filesystem>
#include <iterator>
#include <pugixml.hpp>

#include "apps/text_steps.hpp"
#include "core/text.hpp"
#include "platform/stored_file.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::apps {

struct AppxManifest::Document {
  pugi::xml_document xml;
};

namespace {

// Package manifests are a few KB; a file far beyond that is no manifest.
constexpr std::uint64_t kMaxManifestBytes = 16ull << 20;

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto bytes = platform::read_stored_file(path, kMaxManifestBytes);
  if (!bytes || text::decode_utf8_lossy(*bytes) != *bytes) return std::nullopt;
  return std::move(*bytes);
}

std::string_view local_name(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

bool is_element_named(pugi::xml_node node, std::string_view name) {
  return node.type() == pugi::node_element && local_name(node.name()) == name;
}

pugi::xml_node first_element_named(const pugi::xml_document& doc, std::string_view name) {
  return doc.find_node([&](pugi::xml_node n) { return is_element_named(n, name); });
}

// Walks every element in document order.
template <typename Visit>
void for_each_element(pugi::xml_node node, Visit&& visit) {
  for (auto child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    visit(child);
    for_each_element(child, visit);
  }
}

}  // namespace

std::optional<AppxManifest> AppxManifest::load(std::string_view package_folder) {
  if (detail::is_blank(package_folder)) return std::nullopt;
  const auto bytes = read_utf8_file(platform::path_from_utf8(package_folder) / "AppxManifest.xml");
  if (!bytes) return std::nullopt;
  auto doc = std::make_shared<Document>();
  if (!doc->xml.load_buffer(bytes->data(), bytes->size(), pugi::parse_default, pugi::encoding_utf8))
    return std::nullopt;
  return AppxManifest(std::move(doc));
}

std::vector<std::string> AppxManifest::visual_elements_display_names() const {
  std::vector<std::string> names;
  for_each_element(doc_->xml, [&](pugi::xml_node element) {
    if (!is_element_named(element, "VisualElements")) return;
    if (const auto attribute = element.attribute("DisplayName"))
      names.emplace_back(attribute.as_string());
  });
  return names;
}

std::optional<std::string> AppxManifest::publisher_display_name() const {
  const auto element = first_element_named(doc_->xml, "PublisherDisplayName");
  if (!element) return std::nullopt;
  return std::string(element.text().as_string());
}

std::optional<std::string> AppxManifest::identity_publisher() const {
  const auto attribute = first_element_named(doc_->xml, "Identity").attribute("Publisher");
  if (!attribute) return std::nullopt;
  return std::string(attribute.as_string());
}

std::string AppxManifest::application_executable() const {
  return first_element_named(doc_->xml, "Application").attribute("Executable").as_string();
}

}  // namespace tovra::apps
