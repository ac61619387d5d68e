#pragma once
// A Store package's AppxManifest.xml, parsed as XML. Element names are matched without their
// namespace prefix ("uap:VisualElements"); texts come out with their entities decoded.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::apps {

class AppxManifest {
 public:
  // The manifest of the package folder; nothing for a blank folder or a file that cannot be
  // read, is not UTF-8 or is not well-formed XML.
  static std::optional<AppxManifest> load(std::string_view package_folder);

  // The DisplayName attribute of every VisualElements element that has one, in document order.
  std::vector<std::string> visual_elements_display_names() const;
  // The text of the first PublisherDisplayName element; nothing when there is none.
  std::optional<std::string> publisher_display_name() const;
  // The Publisher attribute of the first Identity element; nothing when there is none.
  std::optional<std::string> identity_publisher() const;
  // The Executable attribute of the first Application element ("" when it has none).
  std::string application_executable() const;

 private:
  struct Document;
  explicit AppxManifest(std::shared_ptr<const Document> doc) : doc_(std::move(doc)) {}
  std::shared_ptr<const Document> doc_;
};

}  // namespace tovra::apps
