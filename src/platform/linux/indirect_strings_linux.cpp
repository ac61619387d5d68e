// The stand-in of the shell's resource loader: a JSON object from source texts to their texts,
// <local app data>/Tovra/indirect_strings.json or the file TOVRA_INDIRECT_STRINGS_FILE names.
// A missing or malformed file resolves nothing.
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/indirect_strings.hpp"
#include "platform/known_folders.hpp"
#include "platform/linux/file_version.hpp"
#include "platform/own_folders.hpp"

namespace tovra::platform {
namespace {

using Strings = std::map<std::string, std::string, std::less<>>;

std::optional<std::filesystem::path> strings_file() {
  if (const char* chosen = std::getenv("TOVRA_INDIRECT_STRINGS_FILE"); chosen && *chosen)
    return chosen;
  auto local = local_app_data_folder();
  if (!local) return std::nullopt;
  return *local / kOwnFolderName / "indirect_strings.json";
}

Strings parse(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  Strings strings;
  if (!json.is_object()) return strings;
  for (const auto& [source, value] : json.items()) {
    if (value.is_string()) strings.emplace(source, value.get<std::string>());
  }
  return strings;
}

ParsedFileCache<Strings> g_cache;

}  // namespace

std::string load_shell_indirect_string(std::string_view source) {
  const auto file = strings_file();
  if (!file) return {};
  const auto version = file_version(*file);
  if (!version) return {};
  auto strings = g_cache.find(*file, *version);
  if (!strings) {
    strings = std::make_shared<const Strings>(parse(*file));
    g_cache.keep(*file, *version, strings);
  }
  const auto it = strings->find(source);
  return it == strings->end() ? std::string() : it->second;
}

}  // namespace tovra::platform
