// The stand-in of the shell's resource loader: a JSON object from source texts to their texts,
// <local app data>/Tovra/indirect_strings.json or the file TOVRA_INDIRECT_STRINGS_FILE names.
// A missing or malformed file resolves nothing.
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/indirect_strings.hpp"
#include "platform/known_folders.hpp"
#include "platform/linux/file_version.hpp"
#include "platform/own_folders.hpp"
#include "platform/stored_file.hpp"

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

// A file that cannot be read, or is far beyond any strings table, holds no strings.
constexpr std::uint64_t kMaxStringsFileBytes = 16ull << 20;

Strings parse(const std::filesystem::path& file) {
  Strings strings;
  const auto text = read_stored_file(file, kMaxStringsFileBytes);
  if (!text) return strings;
  const auto json = nlohmann::json::parse(*text, nullptr, false);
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
